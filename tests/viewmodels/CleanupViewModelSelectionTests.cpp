/*
 * Exercises CleanupViewModel's selection: the set of selected item ids, the ids the user set by
 * hand, and the figures derived from them. Hand-made choices survive rerating and stay marked
 * through section toggles, while applyDefaultSelection drops them. Byte figures count a path once,
 * even when several groups list it or it lies inside another selected path, and ids that match no
 * listed item count for nothing. Each figure the model keeps between changes must follow every
 * list, selection and search change.
 */
#include "viewmodels/CleanupViewModel.h"

#include "GroupFixtures.h"
#include "ViewModelFakes.h"

#include <gtest/gtest.h>

namespace vessa::test {
namespace {

TEST(CleanupViewModelSelection, ToggleSelectsAPartlySelectedSectionThenClearsIt)
{
    ViewModelWorld world;
    const auto a = item("/h/a", 1), b = item("/h/b", 1), c = item("/h/c", 1), other = item("/h/other", 1);
    // The default selection picks a and b from the seguro group but not c from the revisar one,
    // which leaves the caches section mixed.
    const auto model = world.makeRestored({
        group("cache.npm", CleanupSection::caches(), {a, b}, Safety::seguro),
        group("cache.pip", CleanupSection::caches(), {c}, Safety::revisar),
        group("trash", CleanupSection::system(), {other}, Safety::revisar),
    });
    const CleanupSection caches = model->groups().front().section;
    ASSERT_EQ(model->selectionState(model->itemsInSection(caches)), TriState::mixed);

    // Toggling a mixed section selects the items of both cache groups and marks each as
    // user-overridden; trash belongs to another section and stays out.
    model->toggleSection(caches);
    EXPECT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{a.id, b.id, c.id}));
    EXPECT_EQ(model->userOverriddenIDs(), (QSet<FileUrl>{a.id, b.id, c.id}));
    EXPECT_EQ(model->selectionState(model->itemsInSection(caches)), TriState::on);

    // The second toggle clears the section but keeps the override marks, since these are still
    // hand-made choices.
    model->toggleSection(caches);
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());
    EXPECT_EQ(model->userOverriddenIDs(), (QSet<FileUrl>{a.id, b.id, c.id}));

    // A new default selection forgets every hand-made choice.
    model->applyDefaultSelection();
    EXPECT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{a.id, b.id}));
    EXPECT_TRUE(model->userOverriddenIDs().isEmpty());
}

TEST(CleanupViewModelSelection, AHandSetItemKeepsItsStateThroughARerating)
{
    ViewModelWorld world;
    const auto kept = item("/h/kept", 1), rerated = item("/h/rerated", 1), promoted = item("/h/promoted", 1);
    const auto model = world.makeRestored(
        {group("discover.misc", CleanupSection::caches(), {kept, rerated, promoted}, Safety::seguro)});
    // Unchecking by hand records the item as overridden; the other two keep their default
    // selection.
    model->setSelected(false, kept);
    EXPECT_EQ(model->userOverriddenIDs(), QSet<FileUrl>{kept.id});
    ASSERT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{rerated.id, promoted.id}));

    // The model rates the hand-unchecked item "seguro" and the untouched one "revisar".
    auto entries = world.enrichmentStore()->entries();
    entries[kept.enrichmentKey] = enrichment(Safety::seguro);
    entries[rerated.enrichmentKey] = enrichment(Safety::revisar);
    world.enrichmentStore()->setEntries(entries);
    SignalCounter selected(model.get(), &CleanupViewModel::selectedItemIDsChanged);
    // Only the items whose keys are passed are re-decided. kept stays unchecked despite its seguro
    // rating because the user set it, and rerated drops out under revisar. promoted, whose key is
    // not passed, keeps its state, and all of this arrives as a single selectedItemIDsChanged.
    model->reselectEnrichedItems({kept.enrichmentKey, rerated.enrichmentKey});
    EXPECT_EQ(model->selectedItemIDs(), QSet<FileUrl>{promoted.id});
    EXPECT_EQ(selected.count, 1);

    // An empty key list changes nothing and emits no signal.
    model->reselectEnrichedItems({});
    EXPECT_EQ(selected.count, 1);
    EXPECT_EQ(model->selectedItemIDs(), QSet<FileUrl>{promoted.id});
}

TEST(CleanupViewModelSelection, AReviewedItemIsSelectedOnlyInASafeTarget)
{
    ViewModelWorld world;
    const auto moved = item("/h/Downloads/big.dmg", 1);
    // The same item is listed in a seguro group and in a revisar group.
    const auto model = world.makeRestored({
        group("installers.forgotten", CleanupSection::installers(), {moved}, Safety::seguro),
        group("downloads.stale", CleanupSection::downloads(), {moved}, Safety::revisar),
    });
    // With the selection and the stored ratings cleared, only the group baselines decide.
    model->clearSelectedItemIDs();
    world.enrichmentStore()->setEntries({});

    GroupMetadata reviewTarget;
    reviewTarget.id = "downloads.stale";
    // Targeting the revisar group leaves the item unselected.
    model->reselectReviewedItem(moved, reviewTarget);
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());

    GroupMetadata safeTarget;
    safeTarget.id = "installers.forgotten";
    model->reselectReviewedItem(moved, safeTarget);
    // Re-decided at every group that lists it: the last ("revisar") wins.
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());

    // Keeping only the seguro group lets the safe target's decision stand.
    model->setGroups({model->groups().front()});
    model->reselectReviewedItem(moved, safeTarget);
    EXPECT_EQ(model->selectedItemIDs(), QSet<FileUrl>{moved.id});
}

TEST(CleanupViewModelSelection, RestoredAndFreshGroupsOfOneSectionShowAsOne)
{
    ViewModelWorld world;
    const auto logs = item("/h/logs", 30), app = item("/h/app", 5), trash = item("/h/.Trash/x", 20);
    // Two restored groups and, below, a freshly appended one all share the system section.
    const auto model = world.makeRestored({
        group("logs.stale", CleanupSection::system(), {logs}),
        group("apps.unused", CleanupSection::system(), {app}),
    });
    ASSERT_EQ(model->groups().front().section.title, "system");
    model->appendGroup(group("trash", CleanupSection::system(), {trash}));  // a fresh "System" group

    // All three groups fall under one section and one storage segment of 30 + 5 + 20 = 55 bytes;
    // the section's first group is the first listed.
    ASSERT_EQ(model->sections().size(), 1u);
    EXPECT_EQ(model->sections().front().groups.size(), 3u);
    ASSERT_EQ(model->storageSegments().size(), 1u);
    EXPECT_EQ(model->storageSegments().front().bytes, 55);
    EXPECT_EQ(model->firstGroupIDInSection("system"), "logs.stale");

    model->clearSelectedItemIDs();
    // A freshly built section value also reaches the items of the restored groups.
    model->toggleSection(CleanupSection::system());
    EXPECT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{logs.id, app.id, trash.id}));
}

TEST(CleanupViewModelSelection, AFolderAndAnItemInsideItCountOnce)
{
    ViewModelWorld world;
    const auto folder = item("/h/a", 10), inside = item("/h/a/b", 4), elsewhere = item("/h/ab", 3);
    const auto model = world.makeRestored({
        group("discover.misc", CleanupSection::caches(), {folder}),
        group("cache.npm", CleanupSection::caches(), {inside}),
    });
    // inside lies under folder, so the total is folder's 10 bytes, not 14.
    EXPECT_EQ(model->totalBytes(), 10);
    EXPECT_EQ(model->foundTotalBytes(), 10);

    struct Case {
        const char* name;
        QSet<FileUrl> selected;
        qint64 bytes;
    };
    // Selecting inside alone counts its 4 bytes. Once folder is selected, its 10 bytes already
    // hold inside.
    const Case cases[] = {
        {"both", {folder.id, inside.id}, 10},
        {"only the inner item", {inside.id}, 4},
        {"only the folder", {folder.id}, 10},
        {"ids that match no item", {"/h/zzz"}, 0},
        {"a listed id and one that matches no item", {"/h/zzz", inside.id}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setSelectedItemIDs(c.selected);
        EXPECT_EQ(model->selectedBytes(), c.bytes);
        // The confirmation counts only listed ids.
        const auto snapshot = model->selectionSnapshot();
        QSet<FileUrl> listed = c.selected;
        listed.remove("/h/zzz");
        EXPECT_EQ(snapshot.ids, listed);
        EXPECT_EQ(snapshot.itemCount, listed.size());
        // Each listed item sits in its own group here, so item and group counts both equal the
        // number of listed ids.
        EXPECT_EQ(snapshot.groupCount, listed.size());
        EXPECT_EQ(snapshot.bytes, c.bytes);
    }

    // A sibling whose name only starts the same is not inside; a twice-listed id counts once.
    model->appendGroup(group("cache.pip", CleanupSection::caches(), {elsewhere, inside}));
    // elsewhere at /h/ab starts like /h/a but is not inside it, so the total grows by its 3 bytes
    // to 13; the second listing of inside adds nothing.
    EXPECT_EQ(model->totalBytes(), 13);
    model->setSelectedItemIDs({inside.id, elsewhere.id});
    const auto snapshot = model->selectionSnapshot();
    // inside counts once, though cache.npm and cache.pip both list it. The groups touched are
    // those two, and the bytes are 4 + 3.
    EXPECT_EQ(snapshot.itemCount, 2);
    EXPECT_EQ(snapshot.groupCount, 2);
    EXPECT_EQ(snapshot.bytes, 7);
    // The section's segment counts each path once too: the folder, and the sibling.
    EXPECT_EQ(model->storageSegments().front().bytes, 13);
    EXPECT_EQ(model->sections().front().bytes, 13);
}

TEST(CleanupViewModelSelection, FiguresKeptBetweenChangesFollowEachChange)
{
    ViewModelWorld world;
    const auto a = item("/h/a", 10), inside = item("/h/a/b", 4), c = item("/h/c", 3), d = item("/h/d", 5);
    const auto model = world.makeRestored({
                                                group("cache.npm", CleanupSection::caches(), {a, c}),
                                                group("cache.pip", CleanupSection::caches(), {inside}),
                                                group("trash", CleanupSection::system(), {d}),
                                            });
    // Starting from an empty selection makes each expected figure a plain sum.
    model->clearSelectedItemIDs();
    // Each figure is read before the next change, so that a stale kept value would show.
    const auto expect = [&](const char* step, qint64 bytes, qint64 groups, qint64 items, qint64 npmSelected,
                            qint64 cachesSelected) {
        SCOPED_TRACE(step);
        const auto snapshot = model->selectionSnapshot();
        EXPECT_EQ(snapshot.bytes, bytes);
        EXPECT_EQ(model->selectedBytes(), bytes);
        EXPECT_EQ(snapshot.groupCount, groups);
        EXPECT_EQ(snapshot.itemCount, items);
        EXPECT_EQ(model->groupSelectionCount("cache.npm").selected, npmSelected);
        EXPECT_EQ(model->sectionSelectionCount("caches").selected, cachesSelected);
    };
    expect("nothing selected", 0, 0, 0, 0, 0);
    model->setSelected(true, inside);
    // inside alone gives 4 bytes from cache.pip: one selected item in the caches section and none
    // in cache.npm.
    expect("an item toggled", 4, 1, 1, 0, 1);
    model->setSelected(true, a);
    // Selecting a, which holds inside, brings the bytes to 10 rather than 14, while the item and
    // group counts still count both.
    expect("the folder around it toggled", 10, 2, 2, 1, 2);
    model->toggleSection(CleanupSection::system());
    // The system toggle adds d's 5 bytes and the trash group.
    expect("a section toggled", 15, 3, 3, 1, 2);
    model->setSelected(false, a);
    // Without a, inside's 4 bytes and d's 5 remain.
    expect("the folder untoggled", 9, 2, 2, 0, 1);

    // A new list: the same selection counts by what is listed now.
    model->setGroups({group("cache.npm", CleanupSection::caches(), {item("/h/a/b", 40), c}),
                      group("trash", CleanupSection::system(), {d})});
    // The selection still holds inside and d, and /h/a/b is now listed at 40 bytes, so the bytes
    // are 40 + 5.
    expect("a new list", 45, 2, 2, 1, 1);
    model->replaceGroup(0, group("cache.npm", CleanupSection::caches(), {c}));
    // The replaced cache.npm no longer lists /h/a/b, so only d's 5 bytes count and the caches
    // section has no selected item.
    expect("a group replaced", 5, 1, 1, 0, 0);
    model->setSelectedItemIDs({c.id, "/h/unlisted"});
    // The unlisted id stays out of every figure; only c's 3 bytes count.
    expect("the set replaced", 3, 1, 1, 1, 1);
    model->appendGroup(group("cache.yarn", CleanupSection::caches(), {inside}));
    model->insertSelectedItemID(inside.id);
    // inside is listed again, now in cache.yarn, giving 3 + 4 bytes.
    expect("a group appended and its item selected", 7, 2, 2, 1, 2);
    EXPECT_EQ(model->selectionSnapshot().ids, (QSet<FileUrl>{c.id, inside.id}));

    // The sections are kept too, and follow the list and the search.
    ASSERT_EQ(model->sections().size(), 2u);
    // The search narrows the kept sections to the one whose group matches.
    model->setSearchText("yarn");
    ASSERT_EQ(model->sections().size(), 1u);
    EXPECT_EQ(model->sections().front().groups.front().id, "cache.yarn");
    model->setSearchText("");
    model->setGroups({group("trash", CleanupSection::system(), {d})});
    ASSERT_EQ(model->sections().size(), 1u);
    // After the search is cleared and the list replaced, only the system section remains.
    EXPECT_EQ(model->sections().front().section.id, "system");
}

}  // namespace
}  // namespace vessa::test
