/*
 * Turns a probe's measured items into a ProbeResult and lists folders while counting the names
 * that could not be read. makeResult drops the empty items and hands the rest to makeGroup, which
 * sorts them and fills the group from the metadata and the localized titles and reasons.
 * listFolder and withSkippedNames work as a pair: the first gathers unnameable entries into a
 * SkippedNames that a probe carries through its run, and the second attaches them, with a message,
 * to the finished result.
 */
#include "probes/ScanProbe.h"

#include "model/LocalizedStrings.h"
#include "model/LocalizedTitles.h"

#include <algorithm>

namespace vessa {

Locations locationsOf(const ProbeContext& context)
{
    // A context without locations gets the standard places of its own home folder.
    if (context.locations) return *context.locations;
    return Locations(HomePlaces::at(context.home), {});
}

const ProbeResult& ProbeResult::empty()
{
    // A function-local static, built once on first use and shared by every caller that returns it.
    static const ProbeResult instance;
    return instance;
}

std::optional<std::vector<FolderEntry>> listFolder(const QString& folder, bool includeHidden, SkippedNames& skipped)
{
    std::size_t unnameable = 0;
    auto entries = FolderListing::list(folder, includeHidden, &unnameable);
    // The count is recorded whether or not the listing itself succeeded.
    skipped.add(folder, static_cast<qint64>(unnameable));
    return entries;
}

ProbeResult withSkippedNames(ProbeResult result, const SkippedNames& skipped)
{
    // With nothing skipped, the result passes through untouched and gets no extra message.
    if (skipped.total() == 0) return result;
    result.skippedNames.add(skipped);
    result.errors.push_back(LocalizedStrings::probeSkippedUnnameable(skipped.total()));
    return result;
}

ProbeResult makeResult(const GroupMetadata& metadata, std::vector<ScannableItem> items, std::vector<QString> errors)
{
    std::erase_if(items, [](const ScannableItem& item) { return item.size <= 0; });
    if (items.empty()) return ProbeResult{std::nullopt, std::move(errors)};
    return ProbeResult{makeGroup(metadata, std::move(items)), std::move(errors)};
}

CleanupGroup makeGroup(const GroupMetadata& metadata, std::vector<ScannableItem> items)
{
    // Items of equal size keep the order the probe produced them in.
    std::stable_sort(items.begin(), items.end(),
                     [](const ScannableItem& a, const ScannableItem& b) { return a.size > b.size; });
    CleanupGroup group;
    group.id = metadata.id;
    group.title = LocalizedTitles::probeTitle(metadata.id);
    group.icon = metadata.icon;
    group.section = metadata.section;
    group.providerID = metadata.providerID;
    group.relevancePolicy = metadata.relevancePolicy;
    group.subtitle = itemCountSubtitle(metadata, static_cast<qint64>(items.size()));
    group.items = std::move(items);
    group.baselineSafety = metadata.baselineSafety;
    group.baselineReason = LocalizedTitles::probeReason(metadata.id);
    return group;
}

QString itemCountSubtitle(const GroupMetadata& metadata, qint64 count)
{
    // Any id beginning with "installer" counts installers, "apps.unused" counts apps, and every
    // other id counts plain items.
    if (metadata.id.startsWith(QLatin1String("installer"))) return LocalizedStrings::probeSubtitleInstaller(count);
    if (metadata.id == QLatin1String("apps.unused")) return LocalizedStrings::probeSubtitleApp(count);
    return LocalizedStrings::probeSubtitleItem(count);
}

QString nameExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // lastIndexOf takes the final dot, so "Archive.tar.gz" gives "gz". A dot at index 0 or at the
    // last index gives no extension, and so does no dot at all (-1).
    if (dot <= 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1).toLower();
}

}  // namespace vessa
