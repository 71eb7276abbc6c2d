/*
 * Checks that SelectionFigures, which reads byte, group and item totals of a selection through a
 * ListIndex, agrees with figures worked out item by item from the groups. expectedFigures and
 * expectedCounts give the plain answers, and expectFigures compares every figure one
 * SelectionFigures returns for an index and a selection. Most tests pass one SelectionFigures
 * through a long series of selections, so that the figures it follows from earlier reads are
 * checked against fresh ones. Other tests check SelectionSet's record of changes and ListIndex's
 * lookup of groups by id.
 */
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
    // groupCount counts each group that has at least one selected item, while listed holds each id
    // once, so an id in two groups adds two groups but one item.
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
    // Bytes come from GroupConsolidation::selectedBytes rather than a plain sum, so nested or
    // twice-listed paths count as that function counts them.
    figures.bytes = GroupConsolidation::selectedBytes(groups, selected);
    figures.itemCount = listed.size();
    // True only when each selected id appears in some group: selecting "/h/unlisted" makes it
    // false.
    figures.everySelectedIDListed = listed.size() == selected.size();
    return figures;
}

// One Count per group, in list order: selectable counts the items Selection::isSelectionDisabled
// lets through, and selected counts those of them in the set, so an id listed twice in a group
// counts twice.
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

// All three readers are called on the same figures object with the same index and selection, so a
// followed object is checked through read, groupCounts and listedIDs in turn.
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
    // The expected listed ids are the selected ids minus those the index has no slot for.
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
    // "/h/big" at the largest qint64 puts the sums at the limit of the type.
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
    // The index's distinct bytes, its single section total and each group's bytes must agree with
    // GroupConsolidation and Presentation before any selection is tried.
    EXPECT_EQ(index->distinctBytes(), GroupConsolidation::distinctBytes(groups));
    const auto sections = Presentation::sections(std::make_shared<const std::vector<CleanupGroup>>(groups), index.get());
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections.front().bytes, GroupConsolidation::distinctBytes(groups));
    for (size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(index->groupBytes(int(g)), Presentation::groupTotal(groups[g])) << g;
    }

    // Each distinct id once, in first-seen order: the 11 listed ids ("/h/x" appears twice) plus
    // "/h/unlisted" make 12, so 4096 subsets.
    std::vector<FileUrl> ids;
    for (const auto& group : groups) {
        for (const auto& item : group.items) {
            if (std::find(ids.begin(), ids.end(), item.id) == ids.end()) ids.push_back(item.id);
        }
    }
    ids.push_back(QStringLiteral("/h/unlisted"));
    // Below 16 ids the shifts stay inside unsigned and the loop stays small.
    ASSERT_LT(ids.size(), 16u);
    // Every subset, read fresh and followed from the previous one by single changes.
    SelectionFigures followed;
    SelectionSet changing;
    // Masks go up one at a time, so between reads several bits can flip: from mask 3 to 4 bits 0
    // and 1 clear and bit 2 sets, three changes read at once.
    for (unsigned mask = 0; mask < (1u << ids.size()); ++mask) {
        QSet<FileUrl> selected;
        for (size_t bit = 0; bit < ids.size(); ++bit) {
            const bool in = mask & (1u << bit);
            if (in) selected.insert(ids[bit]);
            // Each insert or remove is made only when it changes membership, so changing always
            // holds exactly the ids of the current mask.
            if (in && !changing.contains(ids[bit])) changing.insert(ids[bit]);
            if (!in && changing.contains(ids[bit])) changing.remove(ids[bit]);
        }
        SCOPED_TRACE(mask);
        SelectionFigures fresh;
        // fresh starts from nothing on a newly built set; followed keeps what it learned from the
        // previous mask.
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
    // Assigning a QSet replaces the whole set rather than changing it one id at a time.
    selection = QSet<FileUrl>{"/h/a", "/h/x", "/h/unlisted"};
    check("replaced whole");
    selection.remove("/h/a");
    selection.insert("/h/a/b/c");
    check("two changes read at once");
    selection.clear();
    check("cleared");
    // 65541 inserts alternating between two ids, more than the record keeps, so this step checks
    // agreement after the record has been outrun.
    for (int i = 0; i < (1 << 16) + 5; ++i) selection.insert(i % 2 ? "/h/ab" : "/h/unlisted");
    selection.remove("/h/unlisted");
    check("more single changes than the record keeps");
    // releaseIndex hands back the index the figures last read with, here the shared one; the next
    // check reads again after it was let go.
    EXPECT_EQ(figures.releaseIndex(), index);
    check("the index let go of");

    // A new list: the same ids count by the new list's sizes and groups.
    groups.erase(groups.begin());
    // Dropping discover.misc and adding a 100-byte child of "/h/ab" gives a new index, and the
    // same kept selection must count by it.
    groups.front().items.push_back(item("/h/ab/inner", 100));
    index = std::make_shared<const ListIndex>(groups);
    selection.insert("/h/ab/inner");
    check("a new list");
}

TEST(SelectionSet, AReaderThatKeepsUpFollowsRunsLongerThanTheRecord)
{
    // Each read must return exactly the unread changes in order, so a reader keeping up every 256
    // removals passes a record of fixed length; removals keep the generation.
    constexpr int count = 140'000;  // past twice the record's length
    std::vector<FileUrl> ids;
    for (int i = 0; i < count; ++i) ids.push_back(QStringLiteral("/h/%1").arg(i));
    SelectionSet selection(QSet<FileUrl>(ids.begin(), ids.end()));
    const quint64 generation = selection.generation();
    // The count after construction; neverRead keeps it to stand for a reader that never caught up.
    std::size_t readUpTo = selection.changeCount();
    const std::size_t neverRead = readUpTo;
    for (int i = 0; i < count; ++i) {
        selection.remove(ids[size_t(i)]);
        // Read after every 256th removal and after the last: 546 × 256 = 139776, so the final read
        // takes the last 224.
        if ((i + 1) % 256 != 0 && i + 1 != count) continue;
        const auto unread = selection.changedSince(readUpTo);
        ASSERT_TRUE(unread.has_value()) << "after " << i + 1 << " removals";
        ASSERT_EQ(unread->size(), selection.changeCount() - readUpTo);
        // In order: the last one read is the one just removed.
        EXPECT_EQ(unread->back(), ids[size_t(i)]);
        readUpTo = selection.changeCount();
    }
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(selection.generation(), generation);
    // A reader that fell behind the kept changes, or reads another set's numbers, reads it all.
    EXPECT_EQ(selection.changedSince(neverRead), std::nullopt);
    // A count past the set's own changeCount can only belong to another set, and is refused too.
    EXPECT_EQ(selection.changedSince(selection.changeCount() + 1), std::nullopt);
    // Replacing the whole set starts a new generation with its change count back at 0.
    selection = QSet<FileUrl>{ids.front()};
    EXPECT_NE(selection.generation(), generation);
    EXPECT_EQ(selection.changeCount(), 0u);
}

// A list as large as the record several times over, with folders listed around their items and
// paths listed twice: the figures followed through a delete's run of removals (and a few
// changes of mind) equal the figures worked out afresh at every step checked.
TEST(SelectionFigures, FollowRunsOfRemovalsLongerThanTheRecordAsAFreshCount)
{
    // Seven groups of 20000 items under 140 folders "/h/dN"; the folders group lists each folder
    // (50 bytes) and, once per 5000 items, an item's path again at 3 bytes; item sizes run 1 to 7.
    constexpr int count = 140'000;
    constexpr int perGroup = 20'000;
    std::vector<CleanupGroup> groups;
    std::vector<ScannableItem> folders;
    for (int i = 0; i < count; ++i) {
        if (i % perGroup == 0) groups.push_back(group(QStringLiteral("g%1").arg(i / perGroup), caches, {}));
        const QString path = QStringLiteral("/h/d%1/f%2").arg(i / 1000).arg(i);
        groups.back().items.push_back(item(path, 1 + i % 7));
        if (i % 1000 == 0) folders.push_back(item(QStringLiteral("/h/d%1").arg(i / 1000), 50));
        if (i % 5000 == 1) folders.push_back(item(path, 3));
    }
    groups.push_back(group(QStringLiteral("folders"), caches, std::move(folders)));
    const auto index = std::make_shared<const ListIndex>(groups);

    QSet<FileUrl> all;
    for (const auto& listed : groups) {
        for (const auto& one : listed.items) all.insert(one.id);
    }
    // With "/h/unlisted" in it, everySelectedIDListed starts false.
    all.insert(QStringLiteral("/h/unlisted"));
    SelectionSet selection(all);
    SelectionFigures followed;
    // Compares against a newly built SelectionFigures over a copy of the set, stopping at the
    // first mismatch, instead of walking all the items by hand at each step.
    const auto expectFresh = [&](int step) {
        SCOPED_TRACE(step);
        SelectionFigures fresh;
        const auto expected = fresh.read(index, SelectionSet(selection.ids()));
        const auto& read = followed.read(index, selection);
        ASSERT_EQ(read.bytes, expected.bytes);
        ASSERT_EQ(read.groupCount, expected.groupCount);
        ASSERT_EQ(read.itemCount, expected.itemCount);
        ASSERT_EQ(read.everySelectedIDListed, expected.everySelectedIDListed);
        ASSERT_EQ(followed.groupCounts(index, selection), fresh.groupCounts(index, SelectionSet(selection.ids())));
    };
    // The item-by-item check runs once at the start and once at the end.
    expectFigures(followed, index, groups, selection);

    // Batches as a delete sends them, in list order.
    int step = 0;
    int batch = 0;
    for (const auto& listed : groups) {
        for (const auto& one : listed.items) {
            selection.remove(one.id);
            // A batch is 256 removals; followed reads every fourth batch, so up to 1024 changes
            // wait between its reads.
            if (++step % 256 != 0) continue;
            // Read every fourth batch, a fresh count every 32nd.
            if (++batch % 4 == 0) followed.read(index, selection);
            if (batch % 32 == 0) expectFresh(step);
            // Now and then one comes back and goes again.
            if (batch % 50 == 0) {
                selection.insert(one.id);
                expectFresh(step);
                selection.remove(one.id);
            }
        }
    }
    expectFresh(step);
    expectFigures(followed, index, groups, selection);
    // Every listed id is gone by now and only "/h/unlisted" remains, so no item counts.
    EXPECT_EQ(followed.read(index, selection).itemCount, 0);
}

TEST(SelectionFigures, GroupsAreFoundByIDAndTheFirstOfAnIDWins)
{
    const std::vector<CleanupGroup> groups = {
        group("one", caches, {item("/h/a", 1)}),
        group("two", caches, {}),
        group("one", caches, {item("/h/b", 1)}),
    };
    // groupOf returns the index of the first group with an id: the second "one" is never found,
    // and an unknown id gives nullopt.
    const ListIndex index(groups);
    EXPECT_EQ(index.groupOf("one"), 0);
    EXPECT_EQ(index.groupOf("two"), 1);
    EXPECT_EQ(index.groupOf("three"), std::nullopt);
}

}  // namespace
}  // namespace vessa::test
