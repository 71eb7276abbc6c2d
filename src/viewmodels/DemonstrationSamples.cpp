/*
 * Builds fixed sample cleanup groups for demonstration from literal paths and sizes, with nothing
 * read from disk. sampleItem turns a path into an item, sampleGroup wraps items in a group whose
 * metadata comes from the probe registry where the id is known, and heroGroups and devsGroups each
 * return their own set of such groups in a fixed order.
 */
#include "viewmodels/DemonstrationSamples.h"

#include "model/LocalizedStrings.h"
#include "model/Paths.h"
#include "probes/ProbeRegistry.h"
#include "probes/ScanProbe.h"

namespace vessa::DemonstrationSamples {

ScannableItem sampleItem(const QString& path, qint64 size, bool isDirectory)
{
    // The path fills two fields, its last component is the name, and the enrichment key is "url:"
    // followed by the path, so two samples share a key only when they share a path.
    return ScannableItem{
        path,        Paths::lastComponent(path), path, size, isDirectory, EnrichmentKey{QStringLiteral("url:") + path},
        std::nullopt, {}};
}

CleanupGroup sampleGroup(const QString& id, const QString& icon, const CleanupSection& section, const QString& subtitle,
                         std::vector<ScannableItem> items)
{
    GroupMetadata metadata;
    const auto& registry = ProbeRegistry::groupMetadataByID();
    // A registered id brings its full metadata, so a sample group behaves like the real one in
    // every field not set below.
    if (auto entry = registry.find(id); entry != registry.end()) {
        metadata = entry->second;
    } else {
        // Unknown ids fall back to the cache provider at the review baseline safety, so an id
        // missing from the registry still gives a usable group.
        metadata.providerID = CleanupProviderID{QStringLiteral("cache")};
        metadata.baselineSafety = Safety::revisar;
    }
    // These three fields are set after the lookup either way, replacing what the registry holds.
    metadata.id = id;
    metadata.icon = icon;
    metadata.section = section;
    CleanupGroup group = makeGroup(metadata, std::move(items));
    // Set after makeGroup, so the given text is the subtitle the group keeps.
    group.subtitle = subtitle;
    return group;
}

std::vector<CleanupGroup> heroGroups()
{
    using LocalizedStrings::probeSubtitleInstaller;
    using LocalizedStrings::probeSubtitleItem;
    return {
        sampleGroup("discover.caches", "apple.logo", CleanupSection::system(), probeSubtitleItem(1),
                    {sampleItem("/tmp/Safari", 512'000'000, true)}),
        sampleGroup("discover.appSupport", "app.badge", CleanupSection::apps(), probeSubtitleItem(2),
                    {sampleItem("/tmp/Chrome", 890'000'000, true), sampleItem("/tmp/Slack", 240'000'000, true)}),
        sampleGroup("installers.forgotten", "opticaldiscdrive", CleanupSection::installers(), probeSubtitleInstaller(1),
                    {sampleItem("/tmp/Docker.dmg", 620'000'000, false)}),
    };
}

std::vector<CleanupGroup> devsGroups()
{
    using LocalizedStrings::probeSubtitleItem;
    const CleanupSection development = CleanupSection::development();
    return {
        sampleGroup("xcode.simulators.all", "iphone", development, QStringLiteral("CoreSimulator"),
                    {sampleItem("/Users/tavik/Library/Developer/CoreSimulator", 18'400'000'000, true)}),
        sampleGroup("xcode.derivedData", "hammer", development, QStringLiteral("Xcode"),
                    {sampleItem("/Users/tavik/Library/Developer/Xcode/DerivedData", 9'200'000'000, true)}),
        sampleGroup("cache.gradle", "terminal", development, probeSubtitleItem(1),
                    {sampleItem("/Users/tavik/.gradle/caches", 4'100'000'000, true)}),
        sampleGroup("cache.npm", "terminal", development, probeSubtitleItem(1),
                    {sampleItem("/Users/tavik/.npm/_cacache", 2'800'000'000, true)}),
        sampleGroup("cache.pip", "terminal", development, probeSubtitleItem(1),
                    {sampleItem("/Users/tavik/Library/Caches/pip", 1'600'000'000, true)}),
    };
}

}  // namespace vessa::DemonstrationSamples
