/*
 * Finds the folders of a home-relative place at each location and measures each existing one as a
 * whole. Folders measuring at least one byte become items keyed by "url:" and the path.
 * runWholeFolder wraps these items into a probe result, and listLocation lists a folder only when
 * it exists.
 */
#include "probes/SingleLocationProbes.h"

namespace vessa::SingleLocationProbes {

QStringList locations(const ProbeContext& context, const QString& relativePath)
{
    return locationsOf(context).folders(relativePath);
}

ScannableItem wholeFolderItem(const FileUrl& folder, qint64 size)
{
    return ScannableItem::atPath(folder, size, true, EnrichmentKey{QStringLiteral("url:") + folder});
}

std::optional<ScannableItem> measuredFolder(const FileUrl& folder, const ProbeContext& context)
{
    // Without a size calculator, or once the scan is stopped, no measurement is made and no item
    // is given.
    if (!context.size || context.stop.stop_requested()) return std::nullopt;
    SizeMeasurement measured = context.size->measure(folder, true, false, context.stop);
    // Zero bytes, which is also what a failed or cancelled measurement gives, yields no item.
    if (measured.bytes < 1) return std::nullopt;
    ScannableItem item = wholeFolderItem(folder, measured.bytes);
    // The hard-linked files are kept so that totals over several places count each of them once.
    item.linkedFiles = std::move(measured.linkedFiles);
    return item;
}

ParallelSizeInput folderCandidate(const FileUrl& url)
{
    return ParallelSizeInput{url, true, std::nullopt, std::nullopt, true, false, 0};
}

std::vector<ScannableItem> measuredLocations(const ProbeContext& context, const QString& relativePath)
{
    std::vector<ScannableItem> items;
    for (const FileUrl& folder : locations(context, relativePath)) {
        // A missing location is passed over before any measuring.
        if (!FolderListing::exists(folder)) continue;
        if (std::optional<ScannableItem> item = measuredFolder(folder, context)) items.push_back(std::move(*item));
    }
    return items;
}

ProbeResult runWholeFolder(const GroupMetadata& metadata, const ProbeContext& context, const QString& relativePath)
{
    return makeResult(metadata, measuredLocations(context, relativePath), {});
}

std::optional<std::vector<FolderEntry>> listLocation(const FileUrl& folder, bool includeHidden, SkippedNames& skipped)
{
    // A missing folder gives nullopt, unlike an existing but empty folder.
    if (!FolderListing::exists(folder)) return std::nullopt;
    return listFolder(folder, includeHidden, skipped);
}

}  // namespace vessa::SingleLocationProbes
