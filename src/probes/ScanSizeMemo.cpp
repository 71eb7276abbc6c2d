/*
 * Makes each size request of a scan at most once. size and linkAwareSize both go through measure,
 * which keys the request by its kind and URL; the inner calculator does the measuring once per
 * key.
 */
#include "probes/ScanSizeMemo.h"

namespace vessa {

qint64 ScanSizeMemo::size(const FileUrl& url, bool preferDiskUsage, std::stop_token stop) const
{
    return measure(url, preferDiskUsage, false, std::move(stop)).bytes;
}

qint64 ScanSizeMemo::linkAwareSize(const FileUrl& url, std::stop_token stop) const
{
    return measure(url, false, true, std::move(stop)).bytes;
}

SizeMeasurement ScanSizeMemo::measure(const FileUrl& url, bool preferDiskUsage, bool linkAware, std::stop_token stop,
                                      SharedWalks* /*walks*/) const
{
    // Each way of measuring keeps its own answers: a calculator may tell them apart.
    const QString key = (linkAware ? QStringLiteral("link:") : preferDiskUsage ? QStringLiteral("du:")
                                                                                : QStringLiteral("size:")) +
                        url;
    // Keys look like "size:/x", "du:/x" or "link:/x". The walks argument is ignored in favour of
    // the memo's own. The lambda captures stop by reference, so the measurement uses the token of
    // whichever call works it out.
    return *sizes_.get(key, [&] { return inner_->measure(url, preferDiskUsage, linkAware, stop, walks_.get()); });
}

}  // namespace vessa
