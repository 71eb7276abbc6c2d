/*
 * Tests the steps that turn probe groups into a report. GroupConsolidation decides path coverage
 * on whole path components, collects the standardized paths of non-discover groups and drops the
 * discover items those paths cover. It also pools every project.* group into one project.artifacts
 * group and dedupes items by url. SignificanceEngine::makeReport runs these, drops empty groups,
 * orders the rest by size and totals the bytes with saturation. The item and group helpers fill
 * every field the assertions ignore with fixed values, so only urls, sizes, keys and ids differ
 * between cases.
 */
#include "engine/GroupConsolidation.h"
#include "engine/SignificanceEngine.h"
#include "model/LocalizedStrings.h"
#include "model/LocalizedTitles.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vessa;

namespace {

// The name is the url's last segment; the enrichment key defaults to "url:" plus the url, so a
// test can tell by its key which duplicate survived.
ScannableItem item(const QString& url, qint64 size, const QString& key = {})
{
    return ScannableItem{
        url, url.section('/', -1), url, size, true, EnrichmentKey{key.isEmpty() ? "url:" + url : key}, std::nullopt, {}};
}

// The title equals the id; the subtitle is settable so a test can check that it is not recounted.
CleanupGroup group(const QString& id, std::vector<ScannableItem> items, const QString& subtitle = "subtitle")
{
    CleanupGroup g;
    g.id = id;
    g.title = id;
    g.icon = "folder";
    g.section = CleanupSection::caches();
    g.providerID = CleanupProviderID{"cache"};
    g.subtitle = subtitle;
    g.items = std::move(items);
    g.baselineReason = "reason";
    return g;
}

std::vector<QString> idsOf(const std::vector<CleanupGroup>& groups)
{
    std::vector<QString> ids;
    for (const auto& g : groups) ids.push_back(g.id);
    return ids;
}

std::vector<QString> urlsOf(const std::vector<ScannableItem>& items)
{
    std::vector<QString> urls;
    for (const auto& i : items) urls.push_back(i.url);
    return urls;
}

const QString caches = "/Users/u/Library/Caches";

}  // namespace

TEST(GroupConsolidation, CoverageRunsBothWaysOnWholeComponents)
{
    // One ordinary path and the root.
    const GroupConsolidation::PathSet covered = {caches + "/Homebrew", "/"};
    struct Case {
        QString path;
        bool covered;
    };
    // Covered means equal to, inside or containing a set member, compared component by component
    // after standardizing, so Homebrew2 and Home are not covered although they share a prefix; "/"
    // in the set matches only "/" itself.
    const Case cases[] = {
        {caches + "/Homebrew", true},
        {caches + "/Homebrew/downloads", true},  // inside
        {caches, true},                          // contains
        {"/Users", true},
        {caches + "/Homebrew2", false},
        {caches + "/Home", false},
        {caches + "/./Homebrew/", true},  // standardized before comparing
        {caches + "/x/../Homebrew", true},
        {caches + "/homebrew", false},  // case-sensitive
        {"/Users/u/Documents", false},  // the root member covers only the root
        {"/", true},
    };
    for (const auto& c : cases) {
        // Labels each failure with the path being checked.
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(GroupConsolidation::isPathCovered(c.path, covered), c.covered);
    }
}

TEST(GroupConsolidation, DedicatedPathsComeFromNonDiscoverGroupsStandardized)
{
    const auto paths = GroupConsolidation::dedicatedGroupPaths({
        group("cache.homebrew", {item(caches + "/Homebrew/", 1)}),
        group("discover.caches", {item(caches + "/Other", 1)}),
        group("xcode.derivedData", {item("/a/./b", 1)}),
    });
    // The discover group adds nothing; the other two give their paths with the trailing slash and
    // the "." segment removed.
    EXPECT_EQ(paths, (GroupConsolidation::PathSet{caches + "/Homebrew", "/a/b"}));
}

TEST(GroupConsolidation, DropsDiscoverItemsThatDedicatedGroupsCover)
{
    const CleanupGroup homebrew = group("cache.homebrew", {item(caches + "/Homebrew", 50)});
    // Both items equal or lie inside the Homebrew path, so the whole group goes.
    const CleanupGroup allCovered =
        group("discover.caches", {item(caches + "/Homebrew", 50), item(caches + "/Homebrew/downloads", 10)});
    const CleanupGroup noneCovered = group("discover.appSupport", {item("/Users/u/Library/Application Support/X", 9)});
    // caches contains the Homebrew path and is dropped; "-old" and "Homebrew2" only share text
    // with it and stay.
    const CleanupGroup someCovered =
        group("discover.more", {item(caches, 80), item(caches + "-old", 7), item(caches + "/Homebrew2", 3)}, "3 items");
    const CleanupGroup emptyDiscover = group("discover.empty", {});

    const auto result =
        GroupConsolidation::dropCoveredDiscoverItems({allCovered, homebrew, noneCovered, someCovered, emptyDiscover});
    // Discover groups left empty, and the one that was empty from the start, are removed; the rest
    // keep their order.
    EXPECT_EQ(idsOf(result), (std::vector<QString>{"cache.homebrew", "discover.appSupport", "discover.more"}));
    EXPECT_EQ(result[1], noneCovered);
    EXPECT_EQ(urlsOf(result[2].items), (std::vector<QString>{caches + "-old", caches + "/Homebrew2"}));
    EXPECT_EQ(result[2].subtitle, "3 items");  // not recounted

    // Without any dedicated path nothing changes, empty discover groups included.
    const std::vector<CleanupGroup> onlyDiscover = {allCovered, emptyDiscover};
    EXPECT_EQ(GroupConsolidation::dropCoveredDiscoverItems(onlyDiscover), onlyDiscover);
}

TEST(GroupConsolidation, PoolsProjectArtifactsIntoOneGroupLast)
{
    // By url: a is 100 and 300, b is 40 twice, c is 70, cached is 70; the non-project groups keep
    // their place, even the empty xcode.archives.
    const auto result = GroupConsolidation::consolidateProjectArtifacts({
        group("project.nodeModules", {item("/p/a/node_modules", 100, "first"), item("/p/b/node_modules", 40)}),
        group("cache.npm", {item("/n", 5)}),
        group("project.cargoTarget", {item("/p/c/target", 70)}),
        group("project.nodeBuild", {item("/p/a/node_modules", 300, "larger")}),
        group("project.pods", {item("/p/b/node_modules", 40, "later tie")}),
        group("project.artifacts", {item("/p/cached", 70)}),  // a cached pooled group joins again
        group("xcode.archives", {}),
    });
    // The pooled group comes last, after the remaining groups in their input order.
    ASSERT_EQ(idsOf(result), (std::vector<QString>{"cache.npm", "xcode.archives", "project.artifacts"}));
    const CleanupGroup& pooled = result.back();
    // One item per url: the larger, or the first seen at equal size; largest first, ties in pool order.
    EXPECT_EQ(urlsOf(pooled.items),
              (std::vector<QString>{"/p/a/node_modules", "/p/c/target", "/p/cached", "/p/b/node_modules"}));
    // /p/a/node_modules kept the 300-byte copy from project.nodeBuild.
    EXPECT_EQ(pooled.items[0].enrichmentKey.rawValue, "larger");
    // The 40-byte tie keeps the copy seen first, from project.nodeModules, not "later tie".
    EXPECT_EQ(pooled.items[3].enrichmentKey.rawValue, "url:/p/b/node_modules");

    const GroupMetadata& metadata = GroupConsolidation::projectArtifactsMetadata();
    EXPECT_EQ(metadata, (GroupMetadata{"project.artifacts", "shippingbox", CleanupSection::development(),
                                       CleanupProviderID{"project"}, RelevancePolicy::standard, "", Safety::revisar}));
    EXPECT_EQ(pooled.icon, metadata.icon);
    EXPECT_EQ(pooled.section, metadata.section);
    EXPECT_EQ(pooled.providerID, metadata.providerID);
    EXPECT_EQ(pooled.baselineSafety, Safety::revisar);
    EXPECT_EQ(pooled.title, LocalizedTitles::probeTitle("project.artifacts"));
    // The subtitle is built from the pooled count, 4 after dedupe, not from the 6 items that went
    // into the pool.
    EXPECT_EQ(pooled.subtitle, LocalizedStrings::probeSubtitleItem(4));
    EXPECT_EQ(pooled.baselineReason, LocalizedTitles::probeReason("project.artifacts"));
}

TEST(GroupConsolidation, NothingToPoolLeavesGroupsAsTheyWere)
{
    // Empty input, no project group, and project groups that are all empty, an empty
    // project.artifacts among them.
    const std::vector<std::vector<CleanupGroup>> inputs = {
        {},
        {group("cache.npm", {item("/n", 5)}), group("xcode.archives", {item("/x", 1)})},
        {group("project.nodeModules", {}), group("cache.npm", {item("/n", 5)}), group("project.artifacts", {})},
    };
    for (const auto& groups : inputs) {
        SCOPED_TRACE(groups.size());
        // Returned unchanged: no pooled group is made and the empty project groups are not
        // removed.
        EXPECT_EQ(GroupConsolidation::consolidateProjectArtifacts(groups), groups);
    }
}

TEST(GroupConsolidation, DedupeKeepsFirstSeenOrder)
{
    const auto result = GroupConsolidation::dedupeItemsByURL(
        {item("/b", 1), item("/a", 2), item("/b", 5), item("/c", 2), item("/a", 2, "second a")});
    EXPECT_EQ(urlsOf(result), (std::vector<QString>{"/b", "/a", "/c"}));
    // The larger /b is kept, but in the place where /b was first seen.
    EXPECT_EQ(result[0].size, 5);
    // At equal size the first /a stays, not "second a".
    EXPECT_EQ(result[1].enrichmentKey.rawValue, "url:/a");
    // Urls are compared as written: a trailing slash is another url.
    EXPECT_EQ(GroupConsolidation::dedupeItemsByURL({item("/a", 1), item("/a/", 1)}).size(), 2u);
}

TEST(SignificanceEngine, OrdersGroupsBySizeWithPooledArtifactsAfterEqualOnes)
{
    const auto clock = std::make_shared<test::ManualClock>();
    const SignificanceEngine engine(clock);
    const ScanReport report = engine.makeReport(
        {
            group("a", {item("/a", 10)}),
            group("b", {item("/b1", 10), item("/b2", 20)}),
            group("project.nodeModules", {item("/p/node_modules", 30)}),
            group("zero", {item("/z", 0)}),
            group("empty", {}),
            group("c", {item("/c", 10)}),
        },
        {"second message", "first message", "second message"});
    // Sums: b 30, pooled project 30, a 10, c 10, zero 0; empty is dropped for having no items,
    // while zero stays because it has one; b precedes the equal pooled group.
    EXPECT_EQ(idsOf(report.groups), (std::vector<QString>{"b", "project.artifacts", "a", "c", "zero"}));
    // 10 + 30 + 30 + 0 + 10 = 80.
    EXPECT_EQ(report.foundTotalBytes, 80);
    // Messages pass through as given, with their order and duplicates kept.
    EXPECT_EQ(report.errors, (std::vector<QString>{"second message", "first message", "second message"}));
    // The date comes from the injected clock.
    EXPECT_EQ(report.date, clock->now());
}

TEST(SignificanceEngine, PrunesDiscoverItemsBeforeDroppingEmptyGroups)
{
    const ScanReport report = SignificanceEngine(std::make_shared<test::ManualClock>())
                                  .makeReport({group("discover.caches", {item(caches + "/Homebrew/x", 40)}),
                                               group("cache.homebrew", {item(caches + "/Homebrew", 5)})},
                                              {});
    // The discover item lies inside Homebrew and is pruned first; its group, now empty, is then
    // dropped, so 5 bytes are counted, not 45.
    EXPECT_EQ(idsOf(report.groups), std::vector<QString>{"cache.homebrew"});
    EXPECT_EQ(report.foundTotalBytes, 5);
}

TEST(SignificanceEngine, EmptyInputGivesEmptyReportWithMessages)
{
    const auto clock = std::make_shared<test::ManualClock>();
    const ScanReport report = SignificanceEngine(clock).makeReport({}, {"m"});
    EXPECT_TRUE(report.groups.empty());
    EXPECT_EQ(report.foundTotalBytes, 0);
    EXPECT_EQ(report.errors, std::vector<QString>{"m"});
    EXPECT_EQ(report.date, clock->now());
}

TEST(SignificanceEngine, AbsurdSizesSaturateInsteadOfWrapping)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    const ScanReport report =
        SignificanceEngine(std::make_shared<test::ManualClock>())
            .makeReport({group("a", {item("/a", most), item("/b", most)}), group("c", {item("/c", 1)})}, {});
    // a still sorts first, its sum held at the maximum rather than wrapped to a negative.
    EXPECT_EQ(idsOf(report.groups), (std::vector<QString>{"a", "c"}));
    // The total saturates too: the maximum plus 1 stays the maximum.
    EXPECT_EQ(report.foundTotalBytes, most);
}
