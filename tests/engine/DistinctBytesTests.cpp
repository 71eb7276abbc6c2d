#include "engine/GroupConsolidation.h"

#include <gtest/gtest.h>

using namespace vessa;

namespace {

CleanupGroup groupOf(std::vector<std::pair<QString, qint64>> items)
{
    CleanupGroup group;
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
    EXPECT_EQ(GroupConsolidation::selectedBytes(groups, {QStringLiteral("/h/a/c"), QStringLiteral("/h/d")}), 5);
    EXPECT_EQ(GroupConsolidation::selectedBytes(groups, {QStringLiteral("/h/a"), QStringLiteral("/h/a/c")}), 10);
    EXPECT_EQ(GroupConsolidation::selectedBytes(groups, {}), 0);
}
