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

qint64 DiskSizeCalculator::sizeSharing(const FileUrl& url, bool /*preferDiskUsage*/, std::stop_token stop,
                                       SharedWalks& walks) const
{
    return linkAwareSizeSharing(url, std::move(stop), walks);
}

qint64 DiskSizeCalculator::linkAwareSizeSharing(const FileUrl& url, std::stop_token stop, SharedWalks& walks) const
{
    return DiskUsage::sizeOnDisk(url, std::move(stop), &walks);
}

}  // namespace vessa
