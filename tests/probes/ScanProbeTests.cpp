/*
 * Tests the shared result helpers of ScanProbe. makeResult drops items without a positive size,
 * keeps the rest largest first in a stable order and sets a count subtitle. makeGroup copies the
 * metadata and falls back on a title derived from the id, and itemCountSubtitle picks the catalog
 * entry from the group id. The SubtitleCatalog fixture installs a small catalog before each test
 * and clears it afterwards, so subtitles can be checked as plain text. A last test reads the
 * shipped en and pt-BR catalogs and checks the keys of every registered group.
 */
#include "probes/ScanProbe.h"

#include "model/Localization.h"
#include "probes/ProbeRegistry.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

// The path fills both path slots, and the key is url: plus the path.
ScannableItem sized(const QString& name, qint64 size)
{
    const QString path = "/home/u/" + name;
    return {path, name, path, size, true, {"url:" + path}, std::nullopt, {}};
}

GroupMetadata metadataFor(const QString& id, const QString& subtitle = {})
{
    // Always-relevant cache metadata with risco safety; only the id and subtitle vary between
    // tests.
    return {id, "icon", CleanupSection::caches(), {"cache"}, RelevancePolicy::alwaysRelevant, subtitle, Safety::risco};
}

std::vector<QString> namesOf(const CleanupGroup& group)
{
    std::vector<QString> names;
    for (const auto& item : group.items) names.push_back(item.name);
    return names;
}

// Subtitle texts that tell the three catalog entries apart.
class SubtitleCatalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A different word for each key shows which entry a subtitle came from.
        Localization::setCatalogOverride(std::map<QString, QString>{
            {"probe.subtitle.item", "%lld items"},
            {"probe.subtitle.installer", "%lld installers"},
            {"probe.subtitle.app", "%lld apps"},
        });
    }
    // Clearing the override leaves later tests on the real catalogs.
    void TearDown() override { Localization::setCatalogOverride(std::nullopt); }
};

TEST_F(SubtitleCatalog, ResultKeepsPositiveSizesLargestFirstInAStableOrder)
{
    struct Case {
        const char* name;
        std::vector<ScannableItem> items;
        std::vector<QString> kept;
    };
    // Equal sizes: b and d (9) come before a, c and e (5), each in input order, so sorting by size
    // is stable.
    const Case cases[] = {
        {"zero and negative sizes go",
         {sized("zero", 0), sized("five", 5), sized("minus", -1), sized("nine", 9)},
         {"nine", "five"}},
        {"equal sizes keep their input order",
         {sized("a", 5), sized("b", 9), sized("c", 5), sized("d", 9), sized("e", 5)},
         {"b", "d", "a", "c", "e"}},
        {"already ordered", {sized("big", 3), sized("small", 1)}, {"big", "small"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeResult result = makeResult(metadataFor("cache.npm"), c.items, {"note"});
        ASSERT_TRUE(result.group.has_value());
        EXPECT_EQ(namesOf(*result.group), c.kept);
        // The count is taken from the kept items, not the input: 2 in the first case, not 4.
        EXPECT_EQ(result.group->subtitle, QString("%1 items").arg(c.kept.size()));
        EXPECT_EQ(result.errors, std::vector<QString>{"note"});
    }
}

TEST_F(SubtitleCatalog, NothingOfSizeGivesNoGroupButKeepsTheMessages)
{
    // With only non-positive sizes there is no group, but the message still travels with the
    // result.
    const ProbeResult onlyEmpty = makeResult(metadataFor("cache.npm"), {sized("a", 0), sized("b", -3)}, {"one"});
    EXPECT_FALSE(onlyEmpty.group.has_value());
    EXPECT_EQ(onlyEmpty.errors, std::vector<QString>{"one"});
    // No items and no messages equals the empty result.
    EXPECT_EQ(makeResult(metadataFor("cache.npm"), {}, {}), ProbeResult::empty());
}

TEST_F(SubtitleCatalog, SubtitleIsChosenByTheGroupId)
{
    struct Case {
        QString id;
        QString subtitle;
    };
    // Any id starting with lowercase installer gets installers, and only the exact id apps.unused
    // gets apps. Everything else, including Installers with a capital letter, falls back to items.
    const Case cases[] = {
        {"installers.forgotten", "2 installers"},
        {"installer", "2 installers"},
        {"installerX.y", "2 installers"},
        {"Installers.forgotten", "2 items"},
        {"apps.unused", "2 apps"},
        {"apps.unusedLong", "2 items"},
        {"apps.unused.x", "2 items"},
        {"cache.npm", "2 items"},
        {"", "2 items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(itemCountSubtitle(metadataFor(c.id), 2), c.subtitle);
        // Even with a static subtitle in the metadata, the group gets the count subtitle.
        const ProbeResult result = makeResult(metadataFor(c.id, "static text"), {sized("a", 1), sized("b", 2)}, {});
        ASSERT_TRUE(result.group.has_value());
        EXPECT_EQ(result.group->subtitle, c.subtitle);
    }
}

TEST_F(SubtitleCatalog, GroupTakesTheMetadataFieldsAndTheTitleFallbacks)
{
    const GroupMetadata metadata = metadataFor("xcode.derived_Data", "ignored");
    const CleanupGroup group = makeGroup(metadata, {sized("a", 1)});
    EXPECT_EQ(group.id, metadata.id);
    // The title falls back to the id's piece after the dot, with the underscore shown as a space.
    EXPECT_EQ(group.title, "derived Data");
    EXPECT_EQ(group.icon, metadata.icon);
    EXPECT_EQ(group.section, metadata.section);
    EXPECT_EQ(group.providerID, metadata.providerID);
    EXPECT_EQ(group.relevancePolicy, metadata.relevancePolicy);
    // The metadata subtitle "ignored" gives way to the count subtitle, "1 items" with this
    // catalog.
    EXPECT_EQ(group.subtitle, "1 items");
    EXPECT_EQ(group.baselineSafety, metadata.baselineSafety);
    // With the override catalog in place, the reason comes out as the bare key
    // reason.reviewDefault.
    EXPECT_EQ(group.baselineReason, "reason.reviewDefault");
}

// Every group a scan can show has its own title and reason in both languages, so no screen
// falls back to a bare id piece.
TEST(ProbeCatalog, EveryGroupHasATitleAndAReasonInBothCatalogs)
{
    // Reads the shipped catalog files directly, not through the override, so each missing key is
    // reported by name.
    const QString dir = Localization::resourcesDirectory() + "/strings/";
    for (const char* language : {"en", "pt-BR"}) {
        SCOPED_TRACE(language);
        const auto catalog = Localization::readCatalog(dir + language + ".json");
        ASSERT_TRUE(catalog.has_value());
        for (const auto& [id, metadata] : ProbeRegistry::groupMetadataByID()) {
            for (const char* part : {".title", ".reason"}) {
                const QString key = "probe." + id + part;
                EXPECT_TRUE(catalog->count(key)) << key.toStdString();
            }
        }
        // The two simctl error messages must also be present in both catalogs.
        for (const char* key : {"error.simctl.unavailable", "error.simctl.invalidJSON"}) {
            EXPECT_TRUE(catalog->count(key)) << key;
        }
    }
}

}  // namespace
}  // namespace vessa
