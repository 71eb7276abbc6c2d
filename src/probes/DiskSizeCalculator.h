#pragma once

#include "probes/SizeCalculating.h"

#include <memory>
#include <stop_token>

namespace vessa {

class CommandRunning;

// Measures with the full size chain. Links are never followed, so preferDiskUsage and the
// link-aware measurement give the same bytes. Each measurement stops with the token it is
// given (its scan's cancellation): the walk, du and the fallback walk all end early.
class DiskSizeCalculator final : public SizeCalculating {
public:
    DiskSizeCalculator() = default;
    explicit DiskSizeCalculator(std::shared_ptr<const CommandRunning> runner);

    qint64 size(const FileUrl& url, bool preferDiskUsage, std::stop_token stop = {}) const override;
    qint64 linkAwareSize(const FileUrl& url, std::stop_token stop = {}) const override;
    SizeMeasurement measure(const FileUrl& url, bool preferDiskUsage, bool linkAware, std::stop_token stop,
                            SharedWalks* walks = nullptr) const override;

private:
    std::shared_ptr<const CommandRunning> runner_;  // null: the system runner
};

}  // namespace vessa
