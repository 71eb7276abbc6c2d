#include "probes/ScanSizeMemo.h"

namespace vessa {

qint64 ScanSizeMemo::size(const FileUrl& url, bool preferDiskUsage, std::stop_token stop) const
{
    // Each way of measuring keeps its own answers: a calculator may tell them apart.
    const QString key = (preferDiskUsage ? QStringLiteral("du:") : QStringLiteral("size:")) + url;
    return *sizes_.get(key, [&] {
        return walks_ ? inner_->sizeSharing(url, preferDiskUsage, stop, *walks_)
                      : inner_->size(url, preferDiskUsage, stop);
    });
}

qint64 ScanSizeMemo::linkAwareSize(const FileUrl& url, std::stop_token stop) const
{
    return *sizes_.get(QStringLiteral("link:") + url, [&] {
        return walks_ ? inner_->linkAwareSizeSharing(url, stop, *walks_) : inner_->linkAwareSize(url, stop);
    });
}

}  // namespace vessa
