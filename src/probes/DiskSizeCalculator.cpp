#include "probes/DiskSizeCalculator.h"

#include "probes/DiskUsage.h"

namespace vessa {

DiskSizeCalculator::DiskSizeCalculator(std::stop_token stop, std::shared_ptr<const CommandRunning> runner)
    : stop_(std::move(stop)), runner_(std::move(runner))
{
}

qint64 DiskSizeCalculator::size(const FileUrl& url, bool /*preferDiskUsage*/) const
{
    return linkAwareSize(url);
}

qint64 DiskSizeCalculator::linkAwareSize(const FileUrl& url) const
{
    return DiskUsage::sizeOnDisk(url, stop_, runner_ ? *runner_ : DiskUsage::systemRunner());
}

}  // namespace vessa
