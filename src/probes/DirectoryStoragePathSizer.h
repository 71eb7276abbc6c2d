#pragma once

#include "probes/SizeCalculating.h"

#include <memory>

namespace vessa {

class CommandRunning;

// Folder sizes for the storage inventory: the directory walk, else du; there is no further
// fallback, so a path du cannot measure counts 0. Blocks its caller: call it on a worker thread.
class DirectoryStoragePathSizer final : public StoragePathSizing {
public:
    DirectoryStoragePathSizer() = default;
    explicit DirectoryStoragePathSizer(std::shared_ptr<const CommandRunning> runner);

    qint64 size(const FileUrl& url) const override;
    // Stopping ends the walk or the du run under way and gives 0.
    qint64 size(const FileUrl& url, std::stop_token stop) const override;

private:
    std::shared_ptr<const CommandRunning> runner_;  // null: the system runner
};

}  // namespace vessa
