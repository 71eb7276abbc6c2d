#include "probes/DirectoryStoragePathSizer.h"

#include "platform/FolderListing.h"
#include "probes/DiskUsage.h"

namespace vessa {

DirectoryStoragePathSizer::DirectoryStoragePathSizer(std::shared_ptr<const CommandRunning> runner)
    : runner_(std::move(runner))
{
}

qint64 DirectoryStoragePathSizer::size(const FileUrl& url) const
{
    return size(url, std::stop_token());
}

qint64 DirectoryStoragePathSizer::size(const FileUrl& url, std::stop_token stop) const
{
    if (!FolderListing::exists(url)) return 0;
    if (auto walked = DiskUsage::fastDirectoryAllocatedSize(url, stop)) return *walked;
    if (stop.stop_requested()) return 0;
    const qint64 bytes = DiskUsage::duSize(url, stop, runner_ ? *runner_ : DiskUsage::systemRunner());
    return stop.stop_requested() ? 0 : bytes;
}

}  // namespace vessa
