#include "probes/SingleLocationProbes.h"

#include "model/Paths.h"

namespace vessa::SingleLocationProbes {

FileUrl location(const ProbeContext& context, const QString& relativePath)
{
    QString home = context.home;
    while (home.size() > 1 && home.endsWith(QLatin1Char('/'))) home.chop(1);
    return home + QLatin1Char('/') + relativePath;
}

ScannableItem wholeFolderItem(const FileUrl& folder, qint64 size)
{
    ScannableItem item;
    item.id = folder;
    item.name = Paths::lastComponent(folder);
    item.url = folder;
    item.size = size;
    item.isDirectory = true;
    item.enrichmentKey = EnrichmentKey{QStringLiteral("url:") + folder};
    return item;
}

std::optional<ScannableItem> measuredFolder(const FileUrl& folder, const ProbeContext& context)
{
    if (!context.size || context.stop.stop_requested()) return std::nullopt;
    const qint64 size = context.size->size(folder, true, context.stop);
    if (size < 1) return std::nullopt;
    return wholeFolderItem(folder, size);
}

ParallelSizeInput folderCandidate(const FileUrl& url)
{
    return ParallelSizeInput{url, true, std::nullopt, std::nullopt, true, false, 0};
}

ProbeResult runWholeFolder(const GroupMetadata& metadata, const ProbeContext& context, const QString& relativePath)
{
    const FileUrl folder = location(context, relativePath);
    if (!FolderListing::exists(folder)) return ProbeResult::empty();
    std::optional<ScannableItem> item = measuredFolder(folder, context);
    if (!item) return ProbeResult::empty();
    return makeResult(metadata, {std::move(*item)}, {});
}

std::optional<std::vector<FolderEntry>> listLocation(const FileUrl& folder, bool includeHidden)
{
    if (!FolderListing::exists(folder)) return std::nullopt;
    return FolderListing::list(folder, includeHidden);
}

}  // namespace vessa::SingleLocationProbes
