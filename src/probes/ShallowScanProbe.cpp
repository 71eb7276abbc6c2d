#include "probes/ShallowScanProbe.h"

#include "platform/FolderListing.h"
#include "probes/ParallelSizing.h"

#include <QStringList>
#include <algorithm>

namespace vessa {

ShallowScanProbe::ShallowScanProbe(GroupMetadata metadata, QString relativeRoot, qint64 minBytes, bool onlyUninstalled)
    : metadata_(std::move(metadata)),
      relativeRoot_(std::move(relativeRoot)),
      minBytes_(minBytes),
      onlyUninstalled_(onlyUninstalled)
{
}

ProbeResult ShallowScanProbe::run(const ProbeContext& context) const
{
    QString home = context.home;
    while (home.endsWith(QLatin1Char('/'))) home.chop(1);
    const QString root = home + QLatin1Char('/') + relativeRoot_;

    const auto entries = FolderListing::list(root, /*includeHidden=*/false);
    if (!entries) return ProbeResult::empty();

    std::vector<ParallelSizeInput> candidates;
    for (const FolderEntry& entry : *entries) {
        if (context.stop.stop_requested()) break;
        const QString path = root + QLatin1Char('/') + entry.name;
        if (context.claimedPaths.contains(path)) continue;
        if (onlyUninstalled_ && (!looksLikeBundleID(entry.name) || context.installedBundleIDs.contains(entry.name))) {
            continue;
        }
        ParallelSizeInput candidate;
        candidate.url = path;
        // Plain files carry the folder flag too, as every discovered item does.
        candidate.isDirectory = true;
        candidate.enrichmentKey = EnrichmentKey{QStringLiteral("bundle:") + entry.name};
        candidate.preferDiskUsage = true;
        candidate.useLinkAwareSize = false;
        candidate.minBytes = minBytes_;
        candidates.push_back(std::move(candidate));
    }

    // Candidates gathered before a cancel are still sized; sizing itself skips what has not started.
    return makeResult(metadata_, sizeInParallel(candidates, context), {});
}

bool ShallowScanProbe::looksLikeBundleID(const QString& name)
{
    if (name.contains(QLatin1Char(' '))) return false;
    const QStringList parts = name.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    return parts.size() >= 3 && std::none_of(parts.begin(), parts.end(), [](const QString& p) { return p.isEmpty(); });
}

}  // namespace vessa
