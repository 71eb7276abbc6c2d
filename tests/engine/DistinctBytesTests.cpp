/*
 * Tests GroupConsolidation's byte totals over groups of items. distinctBytes counts each place
 * once, taking the largest size when a place repeats. It also skips anything inside a counted
 * folder and counts a hard-linked file once. selectedBytes applies the same rule to the items
 * whose ids are chosen, and addedBytes gives a figure for each list of groups. The helpers build
 * items whose id and url are both the path.
 */
#include "engine/GroupConsolidation.h"

#include <gtest/gtest.h>

#include <array>

using namespace vessa;

namespace {

CleanupGroup groupOf(std::vector<std::pair<QString, qint64>> items)
{
    CleanupGroup group;
    // Every group gets the id "g"; only the items matter to these totals.
    group.id = QStringLiteral("g");
    for (const auto& [path, size] : items) {
        ScannableItem item;
        item.id = path;
        item.url = path;
        item.size = size;
        group.items.push_back(item);
    }
    return group;
}

}  // namespace

TEST(DistinctBytes, EachPlaceCountsOnceAndNothingInsideACountedFolderCounts)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<QString, qint64>>> groups;
        qint64 total;
    };
    // In "a sibling sorted between", '-' sorts before '/', so "/h/a-b" falls between "/h/a" and
    // "/h/a/x" in string order. Yet "/h/a/x" still lies inside "/h/a", giving 10 + 5 = 15.
    const Case cases[] = {
        {"nothing", {}, 0},
        {"folder and a folder inside it, in two groups", {{{"/h/a", 10}}, {{"/h/a/b", 4}}}, 10},
        {"inside listed first", {{{"/h/a/b", 4}}, {{"/h/a", 10}}}, 10},
        {"same place twice counts its largest size", {{{"/h/a", 4}}, {{"/h/a", 10}}}, 10},
        {"a sibling that shares a prefix is not inside", {{{"/h/a", 10}, {"/h/a-b", 5}, {"/h/ab", 3}}}, 18},
        {"a sibling sorted between a folder and its contents", {{{"/h/a", 10}, {"/h/a-b", 5}, {"/h/a/x", 7}}}, 15},
        {"spellings of one place", {{{"/h/a/", 10}, {"/h/x/../a", 10}, {"/h//a/b", 3}}}, 10},
        {"deep nesting", {{{"/h", 100}, {"/h/a", 10}, {"/h/a/b/c", 1}, {"/i", 2}}}, 102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CleanupGroup> groups;
        for (const auto& items : c.groups) groups.push_back(groupOf(items));
        EXPECT_EQ(GroupConsolidation::distinctBytes(groups), c.total);
    }

    const std::vector<CleanupGroup> groups{groupOf({{"/h/a", 10}, {"/h/b", 5}}), groupOf({{"/h/a/c", 4}, {"/h/d", 1}})};
    // Ids equal paths here: choosing "/h/a/c" and "/h/d" gives 4 + 1. Choosing a folder together
    // with one inside it gives only the folder's 10.
    EXPECT_EQ(GroupConsolidation::selectedBytes(groups, {QStringLiteral("/h/a/c"), QStringLiteral("/h/d")}), 5);
    EXPECT_EQ(GroupConsolidation::selectedBytes(groups, {QStringLiteral("/h/a"), QStringLiteral("/h/a/c")}), 10);
    EXPECT_EQ(GroupConsolidation::selectedBytes(groups, {}), 0);
}

namespace {

// An item holding hard-linked files: (inode, bytes, links, links inside it) each.
ScannableItem linkedItem(const QString& path, qint64 size, std::vector<std::array<qint64, 4>> files)
{
    ScannableItem item;
    item.id = path;
    item.url = path;
    item.size = size;
    std::vector<LinkedFile> linked;
    for (const auto& [inode, bytes, links, inside] : files) {
        linked.push_back({1, quint64(inode), bytes, quint32(links), quint32(inside)});
    }
    item.linkedFiles = LinkedFiles(std::move(linked));
    return item;
}

}  // namespace

TEST(DistinctBytes, AFileReachedFromSeveralPlacesThroughHardLinksCountsOnce)
{
    // A store of 100 bytes whose 60-byte file is linked into two projects of 70 bytes each.
    const auto store = linkedItem("/h/store", 100, {{1, 60, 3, 1}});
    const auto app1 = linkedItem("/h/app1/node_modules", 70, {{1, 60, 3, 1}});
    const auto app2 = linkedItem("/h/app2/node_modules", 70, {{1, 60, 3, 1}});
    // A cache whose 30-byte file is linked from Documents, and one with two links of one file.
    const auto pip = linkedItem("/h/.cache/pip", 50, {{2, 30, 2, 1}});
    const auto yarn = linkedItem("/h/.cache/yarn", 40, {{3, 20, 2, 2}});
    struct Case {
        const char* name;
        std::vector<std::vector<ScannableItem>> groups;
        qint64 total;
    };
    // The store plus both apps give 100 + 10 + 10, since each app adds only its own bytes beyond
    // the shared 60. pip's link from outside the list does not lower its 50, and yarn's two inside
    // links count once in its 40, so the two make 90.
    const Case cases[] = {
        {"across groups", {{store}, {app1, app2}}, 100 + 10 + 10},
        {"across items of one group", {{app1, app2}}, 70 + 10},
        {"a link from outside the list counts as the item counts it", {{pip}, {yarn}}, 90},
        {"the same place listed twice", {{store}, {store}}, 100},
        {"an item inside a listed one adds nothing, its links neither",
         {{store}, {linkedItem("/h/store/v3", 80, {{1, 60, 3, 1}})}},
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CleanupGroup> groups;
        for (const auto& items : c.groups) {
            CleanupGroup group;
            group.items = items;
            groups.push_back(group);
        }
        EXPECT_EQ(GroupConsolidation::distinctBytes(groups), c.total);
        // The sortedItemPaths form must give the same totals as the groups themselves.
        EXPECT_EQ(GroupConsolidation::distinctBytes(GroupConsolidation::sortedItemPaths(groups)), c.total);
    }
    CleanupGroup all;
    all.items = {store, app1, app2};
    // Only the two apps are chosen from a group that also holds the store: 10 + 10 + 60 = 80.
    EXPECT_EQ(GroupConsolidation::selectedBytes({all}, {app1.id, app2.id}), 80);
    // One list holding the one group gives a single figure, 120, the same as the distinct total of
    // all three items.
    EXPECT_EQ(GroupConsolidation::addedBytes(std::vector<std::vector<CleanupGroup>>{{all}}), std::vector<qint64>{120});
}
