/*
 * Answers every size request with DiskUsage::sizeOnDisk and ignores the preferDiskUsage and
 * linkAware flags, so plain, link-aware and measured sizes of one path agree. measure also hands
 * over the scan's shared walks and collects the hard-linked files met.
 */
#include "probes/DiskSizeCalculator.h"

#include "probes/DiskUsage.h"

namespace vessa {

qint64 DiskSizeCalculator::size(const FileUrl& url, bool /*preferDiskUsage*/, std::stop_token stop) const
{
    return linkAwareSize(url, std::move(stop));
}

qint64 DiskSizeCalculator::linkAwareSize(const FileUrl& url, std::stop_token stop) const
{
    return DiskUsage::sizeOnDisk(url, std::move(stop));
}

SizeMeasurement DiskSizeCalculator::measure(const FileUrl& url, bool /*preferDiskUsage*/, bool /*linkAware*/,
                                            std::stop_token stop, SharedWalks* walks) const
{
    SizeMeasurement measured;
    measured.bytes = DiskUsage::sizeOnDisk(url, std::move(stop), walks, &measured.linkedFiles);
    return measured;
}

}  // namespace vessa
