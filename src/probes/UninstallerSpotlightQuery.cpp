/*
 * Turns an age in days into a file-index query for applications last used before a cut-off, runs
 * it once for each application folder, and turns each distinct path it returns into a sized, keyed
 * item. The time comes from the injected clock and the search from the injected search, so both
 * can be replaced. A path already seen under an earlier folder is skipped. The items come back
 * largest first, and equal sizes keep the order in which they were found.
 */
#include "probes/UninstallerSpotlightQuery.h"

#include "model/Paths.h"
#include "platform/services/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/FolderListing.h"
#include "probes/DiskUsage.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceDate = 978307200.0;

}  // namespace

UninstallerSpotlightQuery::UninstallerSpotlightQuery(std::shared_ptr<const SpotlightSearch> search,
                                                     std::shared_ptr<const Clock> clock)
    : search_(search ? std::move(search) : SpotlightSearch::makeDefault()),
      clock_(clock ? std::move(clock) : SystemClock::shared())
{
}

QString UninstallerSpotlightQuery::queryText(const QDateTime& cutOff)
{
    // Moves from milliseconds since 1970 to seconds since 2001: a cut-off of 2001-01-02
    // 00:00:00.500 UTC gives 86400.5, which trunc turns into 86400. A cut-off before 2001 gives a
    // negative stamp, truncated toward zero.
    const double seconds = static_cast<double>(cutOff.toMSecsSinceEpoch()) / 1000.0 - referenceDate;
    const auto stamp = static_cast<qint64>(std::trunc(seconds));
    return QStringLiteral("kMDItemContentTypeTree == 'public.application' && kMDItemLastUsedDate < $time.iso(") +
           QString::number(stamp) + QLatin1Char(')');
}

std::optional<QString> UninstallerSpotlightQuery::bundleIdentifier(const FileUrl& application)
{
    return BundleInfo::bundleIdentifier(application);
}

std::optional<ScannableItem> UninstallerSpotlightQuery::makeItem(const QString& path, std::stop_token stop)
{
    const QString name = Paths::lastComponent(path);
    // The system's own applications are never offered; the test is on the file name only.
    if (name.toLower().startsWith(QLatin1String("com.apple."))) return std::nullopt;
    if (!FolderListing::exists(path)) return std::nullopt;
    const std::optional<qint64> size = DiskUsage::allocatedSize(path, stop);
    if (!size || *size < 1) return std::nullopt;
    QString identifier;
    if (const auto bundleID = bundleIdentifier(path)) {
        identifier = *bundleID;
    } else {
        // Without a bundle identifier, the name without its last extension stands in: "Foo.app"
        // gives "Foo". A name with no dot, or with only a leading one such as ".app", is kept
        // whole, because dot must be above 0.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        identifier = dot > 0 ? name.left(dot) : name;
    }
    return ScannableItem::atPath(path, *size, true, EnrichmentKey{QStringLiteral("app:") + identifier});
}

std::vector<ScannableItem> UninstallerSpotlightQuery::unusedApplications(const QStringList& applicationFolders,
                                                                         qint64 olderThanDays,
                                                                         std::stop_token stop) const
{
    const QDateTime now = clock_->now();
    // An olderThanDays of 30 gives -2592000 seconds, so the cut-off falls 30 days before now,
    // rounded to the millisecond.
    const double interval = -(static_cast<double>(olderThanDays) * 24.0 * 60.0 * 60.0);
    const QDateTime cutOff = now.addMSecs(static_cast<qint64>(std::llround(interval * 1000.0)));
    const QString query = queryText(cutOff);

    QSet<QString> seen;
    std::vector<ScannableItem> items;
    for (const QString& root : applicationFolders) {
        const FileIndexResult found = search_->run(root, query, now, stop);
        // A folder whose search reports a non-zero status adds nothing, and the remaining folders
        // are still searched.
        if (found.status != 0) continue;
        for (const QString& line : found.lines) {
            if (seen.contains(line)) continue;
            seen.insert(line);
            if (auto item = makeItem(line, stop)) items.push_back(std::move(*item));
        }
    }
    // A stable sort, so items of equal size keep the folder order and the order of the search's
    // lines.
    std::stable_sort(items.begin(), items.end(),
                     [](const ScannableItem& a, const ScannableItem& b) { return a.size > b.size; });
    return items;
}

}  // namespace vessa
