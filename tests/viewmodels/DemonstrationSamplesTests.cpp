/*
 * Checks that the hero and devs sample groups carry exactly the metadata, localized titles,
 * reasons, sections and byte totals that the probe registry and localization tables give for their
 * IDs. It also checks how sample items are built from a path, and what a sample group falls back
 * to when its ID is missing from the registry. Each case walks its groups in order, so the
 * expected ID and section lists also fix the order of the groups.
 */
#include "viewmodels/DemonstrationSamples.h"

#include "engine/ValidationMerge.h"
#include "model/LocalizedStrings.h"
#include "model/LocalizedTitles.h"
#include "probes/ProbeRegistry.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(DemonstrationSamples, GroupsSectionsAndTotals)
{
    struct Case {
        const char* name;
        // Filled by the sample factory itself, so every expectation below compares that output
        // against independent sources.
        std::vector<CleanupGroup> groups;
        QStringList ids;
        QStringList sections;
        qint64 total;
    };
    // Totals are sums of item sizes. For hero that is 512M + 890M + 240M + 620M = 2,262,000,000,
    // which is the figure the view-model test expects too.
    const Case cases[] = {
        {"hero",
         DemonstrationSamples::heroGroups(),
         {"discover.caches", "discover.appSupport", "installers.forgotten"},
         {"system", "apps", "installers"},
         qint64(512'000'000) + 890'000'000 + 240'000'000 + 620'000'000},
        {"devs",
         DemonstrationSamples::devsGroups(),
         {"xcode.simulators.all", "xcode.derivedData", "cache.gradle", "cache.npm", "cache.pip"},
         {"development", "development", "development", "development", "development"},
         18'400'000'000 + 9'200'000'000 + 4'100'000'000 + 2'800'000'000 + 1'600'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ids, sections;
        for (const CleanupGroup& group : c.groups) {
            ids << group.id;
            sections << group.section.id;
            const auto& registry = ProbeRegistry::groupMetadataByID();
            const auto entry = registry.find(group.id);
            // ASSERT returns from the whole test body, so a group ID missing from the registry
            // also skips the later cases and the hero checks.
            ASSERT_NE(entry, registry.end()) << group.id.toStdString();
            EXPECT_EQ(group.providerID, entry->second.providerID);
            EXPECT_EQ(group.relevancePolicy, entry->second.relevancePolicy);
            EXPECT_EQ(group.baselineSafety, entry->second.baselineSafety);
            EXPECT_EQ(group.title, LocalizedTitles::probeTitle(group.id));
            EXPECT_EQ(group.baselineReason, LocalizedTitles::probeReason(group.id));
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(sections, c.sections);
        EXPECT_EQ(ValidationMerge::totalGroupBytes(c.groups), c.total);
    }
    const auto hero = DemonstrationSamples::heroGroups();
    // Subtitles come from count-based strings: two items in the second hero group, one installer
    // in the third.
    EXPECT_EQ(hero[1].subtitle, LocalizedStrings::probeSubtitleItem(2));
    EXPECT_EQ(hero[2].subtitle, LocalizedStrings::probeSubtitleInstaller(1));
    EXPECT_EQ(hero[0].icon, "apple.logo");
    EXPECT_EQ(hero[0].section, (CleanupSection{"system", "System", 0}));
    // Unlike the hero subtitles, this one is a literal rather than a localized string.
    EXPECT_EQ(DemonstrationSamples::devsGroups()[0].subtitle, "CoreSimulator");
}

TEST(DemonstrationSamples, ItemsAreNamedByLastComponentAndKeyedByPath)
{
    const ScannableItem dmg = DemonstrationSamples::heroGroups()[2].items[0];
    // The path appears in both of its path fields, the name is its last component, and the
    // enrichment key is the path prefixed with "url:".
    EXPECT_EQ(dmg, (ScannableItem{"/tmp/Docker.dmg", "Docker.dmg", "/tmp/Docker.dmg", 620'000'000, false,
                                  EnrichmentKey{"url:/tmp/Docker.dmg"}, std::nullopt, {}}));
    EXPECT_EQ(DemonstrationSamples::devsGroups()[3].items[0].name, "_cacache");
    EXPECT_EQ(DemonstrationSamples::heroGroups()[0].items[0].name, "Safari");

    // An ID absent from the registry must still yield a usable group, taking the defaults checked
    // below.
    const CleanupGroup unknown =
        DemonstrationSamples::sampleGroup("no.such.group", "x", CleanupSection::apps(), "s", {});
    EXPECT_EQ(unknown.providerID.rawValue, "cache");
    EXPECT_EQ(unknown.relevancePolicy, RelevancePolicy::standard);
    EXPECT_EQ(unknown.baselineSafety, Safety::revisar);
}

}  // namespace
}  // namespace vessa
