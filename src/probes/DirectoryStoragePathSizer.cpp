#include "probes/DirectoryStoragePathSizer.h"

#include "platform/FolderListing.h"
#include "platform/RootFolder.h"
#include "probes/DiskUsage.h"

#include <QFileInfo>

namespace vessa {

DirectoryStoragePathSizer::DirectoryStoragePathSizer(std::shared_ptr<const CommandRunning> runner)
    : runner_(std::move(runner))
{
}

DirectoryStoragePathSizer::DirectoryStoragePathSizer(QString homeFolder, std::shared_ptr<const CommandRunning> runner)
    : runner_(std::move(runner)), homeFolder_(std::move(homeFolder))
{
}

qint64 DirectoryStoragePathSizer::size(const FileUrl& url) const
{
    return size(url, std::stop_token());
}

qint64 DirectoryStoragePathSizer::size(const FileUrl& url, std::stop_token stop) const
{
    FileUrl path = url;
    // A linked folder is measured where it points, by the rule the watcher follows.
    if (QFileInfo(url).isSymLink()) {
        const auto root = RootFolder::resolve(url, homeFolder_);
        if (!root) return 0;
        path = root->path;
    }
    if (!FolderListing::exists(path)) return 0;
    // A folder is walked in process however little it holds: du would move its access time.
    if (auto walked = DiskUsage::folderWalkSize(path, stop)) return *walked;
    if (stop.stop_requested()) return 0;
    const qint64 bytes = DiskUsage::duSize(path, stop, runner_ ? *runner_ : DiskUsage::systemRunner());
    return stop.stop_requested() ? 0 : bytes;
}

}  // namespace vessa
