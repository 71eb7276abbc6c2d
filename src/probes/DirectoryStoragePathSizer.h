#pragma once

#include "probes/SizeCalculating.h"

#include <QString>

#include <memory>

namespace vessa {

class CommandRunning;

// Folder sizes for the storage inventory: the directory walk of a folder, however small; du
// only for what the walk cannot open, and no further fallback, so a path du cannot measure
// counts 0. Blocks its caller: call it on a worker thread.
class DirectoryStoragePathSizer final : public StoragePathSizing {
public:
    DirectoryStoragePathSizer() = default;
    explicit DirectoryStoragePathSizer(std::shared_ptr<const CommandRunning> runner);
    // A path that is a link counts as the folder it points to when that lies on the home
    // folder's file system, and as absent otherwise (see RootFolder).
    explicit DirectoryStoragePathSizer(QString homeFolder, std::shared_ptr<const CommandRunning> runner = {});

    qint64 size(const FileUrl& url) const override;
    // Stopping ends the walk or the du run under way and gives 0.
    qint64 size(const FileUrl& url, std::stop_token stop) const override;

private:
    std::shared_ptr<const CommandRunning> runner_;  // null: the system runner
    QString homeFolder_;                            // empty: the link's own file system
};

}  // namespace vessa
