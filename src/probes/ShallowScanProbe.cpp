/*
 * Lists the direct children of one relative root, in every folder the context's locations give for
 * it, and offers each child as a sizing candidate. With onlyUninstalled it offers only children
 * named like the bundle id of an app that is not installed. candidates() is the shared path:
 * expectMeasurements announces its list to the shared walks before the scan starts, and run()
 * builds the list again and sizes it in parallel.
 */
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

void ShallowScanProbe::expectMeasurements(const ProbeContext& context) const
{
    // Without shared walks there is nobody to tell, so no listing happens at all.
    if (!context.walks) return;
    // Skipped names found here are discarded; run() lists again and reports its own.
    SkippedNames skipped;
    expectToMeasure(candidates(context, skipped), context);
}

ProbeResult ShallowScanProbe::run(const ProbeContext& context) const
{
    SkippedNames skipped;
    const std::vector<ParallelSizeInput> found = candidates(context, skipped);
    // Candidates gathered before a cancel are still sized; sizing itself skips what has not started.
    return withSkippedNames(makeResult(metadata_, sizeInParallel(found, context), {}), skipped);
}

std::vector<ParallelSizeInput> ShallowScanProbe::candidates(const ProbeContext& context, SkippedNames& skipped) const
{
    std::vector<ParallelSizeInput> found;
    // folders() may return several roots for one relative path. Each is listed on its own, and
    // their candidates pile into one list.
    for (const QString& root : locationsOf(context).folders(relativeRoot_)) {
        // A root that cannot be listed offers nothing.
        const auto entries = listFolder(root, /*includeHidden=*/false, skipped);
        if (entries) addCandidates(root, *entries, context, found);
    }
    return found;
}

void ShallowScanProbe::addCandidates(const QString& root, const std::vector<FolderEntry>& entries,
                                     const ProbeContext& context, std::vector<ParallelSizeInput>& candidates) const
{
    for (const FolderEntry& entry : entries) {
        // A cancel stops this root's loop; any later roots are still listed, but their loops stop
        // at once too.
        if (context.stop.stop_requested()) break;
        const QString path = root + QLatin1Char('/') + entry.name;
        // Paths in the context's claimedPaths are not offered here.
        if (context.claimedPaths.contains(path)) continue;
        // With onlyUninstalled, "com.example.App" passes only when that id is not installed, and
        // "Caches" never passes.
        if (onlyUninstalled_ && (!looksLikeBundleID(entry.name) || context.installedBundleIDs.contains(entry.name))) {
            continue;
        }
        ParallelSizeInput candidate;
        candidate.url = path;
        // Plain files carry the folder flag too, as every discovered item does.
        candidate.isDirectory = true;
        // The entry's name keys the enrichment, for example "bundle:com.example.App".
        candidate.enrichmentKey = EnrichmentKey{QStringLiteral("bundle:") + entry.name};
        candidate.preferDiskUsage = true;
        candidate.useLinkAwareSize = false;
        candidate.minBytes = minBytes_;
        candidates.push_back(std::move(candidate));
    }
}

bool ShallowScanProbe::looksLikeBundleID(const QString& name)
{
    if (name.contains(QLatin1Char(' '))) return false;
    // KeepEmptyParts makes "com..app" yield an empty part and fail. "com.example.app" gives three
    // parts and passes, while "a.b" gives two and fails.
    const QStringList parts = name.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    return parts.size() >= 3 && std::none_of(parts.begin(), parts.end(), [](const QString& p) { return p.isEmpty(); });
}

}  // namespace vessa
