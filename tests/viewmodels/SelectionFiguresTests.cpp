#include "viewmodels/SelectionFigures.h"

#include "engine/GroupConsolidation.h"
#include "viewmodels/Presentation.h"
#include "viewmodels/Selection.h"

#include "GroupFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace vessa::test {
namespace {

const CleanupSection caches = CleanupSection::caches();

// The figures worked out the plain way, item by item, for comparison.
SelectionFigures::Figures expectedFigures(const std::vector<CleanupGroup>& groups, const QSet<FileUrl>& selected)
{
    SelectionFigures::Figures figures;
    QSet<FileUrl> listed;
    for (const auto& group : groups) {
        bool any = false;
        for (const auto& item : group.items) {
            if (!selected.contains(item.id)) continue;
            any = true;
            listed.insert(item.id);
        }
        figures.groupCount += any ? 1 : 0;
    }
    figures.bytes = GroupConsolidation::selectedBytes(groups, selected);
    figures.itemCount = listed.size();
    figures.everySelectedIDListed = listed.size() == selected.size();
    return figures;
}

std::vector<SelectionFigures::Count> expectedCounts(const std::vector<CleanupGroup>& groups,
                                                    const QSet<FileUrl>& selected)
{
    std::vector<SelectionFigures::Count> counts;
    for (const auto& group : groups) {
        SelectionFigures::Count count;
        for (const auto& item : group.items) {
            if (Selection::isSelectionDisabled(item)) continue;
            ++count.selectable;
            if (selected.contains(item.id)) ++count.selected;
        }
        counts.push_back(count);
    }
    return counts;
}

void expectFigures(SelectionFigures& figures, const std::shared_ptr<const ListIndex>& index,
                   const std::vector<CleanupGroup>& groups, const SelectionSet& selection)
{
    const auto expected = expectedFigures(groups, selection.ids());
    const auto& read = figures.read(index, selection);
    EXPECT_EQ(read.bytes, expected.bytes);
    EXPECT_EQ(read.groupCount, expected.groupCount);
    EXPECT_EQ(read.itemCount, expected.itemCount);
    EXPECT_EQ(read.everySelectedIDListed, expected.everySelectedIDListed);
    EXPECT_EQ(figures.groupCounts(index, selection), expectedCounts(groups, selection.ids()));
    QSet<FileUrl> listed = selection.ids();
    for (const FileUrl& id : selection) {
        if (!index->slotOf(id)) listed.remove(id);
    }
    EXPECT_EQ(figures.listedIDs(index, selection), listed);
}

// Nesting, twice-listed paths, names that only start alike, spellings of one path, the root,
// a sum at the limit and an item that cannot be selected.
std::vector<CleanupGroup> awkwardList()
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    return {
        group("discover.misc", caches, {item("/h/a", 10), item("/h/c/", 1), item("/", 2)}),
        group("cache.npm", caches, {item("/h/a/b", 4), item("/h/a/b/c", 3), item("/h/ab", 5)}),
        group("cache.pip", caches, {item("/h/a-b", 6), item("/h/x", 7), item("/h/./c/d", 8)}),
        group("cache.yarn", caches, {item("/h/x", 9), item("/h/big", max), item("/h/dock", 11, "docker:unsupported")}),
    };
}

TEST(SelectionFigures, EverySelectionOfAnAwkwardListAddsUpAsItemByItem)
{
    const auto groups = awkwardList();
    const auto index = std::make_shared<const ListIndex>(groups);
    EXPECT_EQ(index->distinctBytes(), GroupConsolidation::distinctBytes(groups));
    EXPECT_EQ(index->sectionBytes(caches.id), GroupConsolidation::distinctBytes(groups));
    EXPECT_EQ(index->sectionBytes(QStringLiteral("none")), 0);
    for (size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(index->groupBytes(int(g)), Presentation::groupTotal(groups[g])) << g;
    }

    std::vector<FileUrl> ids;
    for (const auto& group : groups) {
        for (const auto& item : group.items) {
            if (std::find(ids.begin(), ids.end(), item.id) == ids.end()) ids.push_back(item.id);
        }
    }
    ids.push_back(QStringLiteral("/h/unlisted"));
    ASSERT_LT(ids.size(), 16u);
    // Every subset, read fresh and followed from the previous one by single changes.
    SelectionFigures followed;
    SelectionSet changing;
    for (unsigned mask = 0; mask < (1u << ids.size()); ++mask) {
        QSet<FileUrl> selected;
        for (size_t bit = 0; bit < ids.size(); ++bit) {
            const bool in = mask & (1u << bit);
            if (in) selected.insert(ids[bit]);
            if (in && !changing.contains(ids[bit])) changing.insert(ids[bit]);
            if (!in && changing.contains(ids[bit])) changing.remove(ids[bit]);
        }
        SCOPED_TRACE(mask);
        SelectionFigures fresh;
        expectFigures(fresh, index, groups, SelectionSet(selected));
        expectFigures(followed, index, groups, changing);
    }
}

TEST(SelectionFigures, FollowEveryKindOfChangeToTheSelectionAndTheList)
{
    auto groups = awkwardList();
    auto index = std::make_shared<const ListIndex>(groups);
    SelectionFigures figures;
    SelectionSet selection;
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        expectFigures(figures, index, groups, selection);
    };
    check("empty");
    selection.insert("/h/a/b");
    check("one inserted");
    selection = QSet<FileUrl>{"/h/a", "/h/x", "/h/unlisted"};
    check("replaced whole");
    selection.remove("/h/a");
    selection.insert("/h/a/b/c");
    check("two changes read at once");
    selection.clear();
    check("cleared");
    for (int i = 0; i < (1 << 16) + 5; ++i) selection.insert(i % 2 ? "/h/ab" : "/h/unlisted");
    selection.remove("/h/unlisted");
    check("more single changes than the record keeps");

    // A new list: the same ids count by the new list's sizes and groups.
    groups.erase(groups.begin());
    groups.front().items.push_back(item("/h/ab/inner", 100));
    index = std::make_shared<const ListIndex>(groups);
    selection.insert("/h/ab/inner");
    check("a new list");
}

TEST(SelectionFigures, GroupsAreFoundByIDAndTheFirstOfAnIDWins)
{
    const std::vector<CleanupGroup> groups = {
        group("one", caches, {item("/h/a", 1)}),
        group("two", caches, {}),
        group("one", caches, {item("/h/b", 1)}),
    };
    const ListIndex index(groups);
    EXPECT_EQ(index.groupOf("one"), 0);
    EXPECT_EQ(index.groupOf("two"), 1);
    EXPECT_EQ(index.groupOf("three"), std::nullopt);
}

}  // namespace
}  // namespace vessa::test
