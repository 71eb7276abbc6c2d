#pragma once

#include "probes/SizeCalculating.h"

#include <memory>
#include <stop_token>

namespace vessa {

class CommandRunning;

// Measures with the full size chain. Links are never followed, so preferDiskUsage and the
// link-aware measurement give the same bytes. The stop token (a scan's cancellation) makes
// measurements that are still running give 0.
class DiskSizeCalculator final : public SizeCalculating {
public:
    DiskSizeCalculator() = default;
    explicit DiskSizeCalculator(std::stop_token stop, std::shared_ptr<const CommandRunning> runner = nullptr);

    qint64 size(const FileUrl& url, bool preferDiskUsage) const override;
    qint64 linkAwareSize(const FileUrl& url) const override;

private:
    std::stop_token stop_;
    std::shared_ptr<const CommandRunning> runner_;  // null: the system runner
};

}  // namespace vessa
