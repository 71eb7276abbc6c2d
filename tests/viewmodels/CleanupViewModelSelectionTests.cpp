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
    const auto model = world.makeRestored({
        group("cache.npm", CleanupSection::caches(), {a, b}, Safety::seguro),
        group("cache.pip", CleanupSection::caches(), {c}, Safety::revisar),
        group("trash", CleanupSection::system(), {other}, Safety::revisar),
    });
    const CleanupSection caches = model->groups().front().section;
    ASSERT_EQ(model->selectionState(model->itemsInSection(caches)), TriState::mixed);

    model->toggleSection(caches);
    EXPECT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{a.id, b.id, c.id}));
    EXPECT_EQ(model->userOverriddenIDs(), (QSet<FileUrl>{a.id, b.id, c.id}));
    EXPECT_EQ(model->selectionState(model->itemsInSection(caches)), TriState::on);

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
    model->setSelected(false, kept);
    EXPECT_EQ(model->userOverriddenIDs(), QSet<FileUrl>{kept.id});
    ASSERT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{rerated.id, promoted.id}));

    // The model rates the hand-unchecked item "seguro" and the untouched one "revisar".
    auto entries = world.enrichmentStore()->entries();
    entries[kept.enrichmentKey] = enrichment(Safety::seguro);
    entries[rerated.enrichmentKey] = enrichment(Safety::revisar);
    world.enrichmentStore()->setEntries(entries);
    SignalCounter selected(model.get(), &CleanupViewModel::selectedItemIDsChanged);
    model->reselectEnrichedItems({kept.enrichmentKey, rerated.enrichmentKey});
    EXPECT_EQ(model->selectedItemIDs(), QSet<FileUrl>{promoted.id});
    EXPECT_EQ(selected.count, 1);

    model->reselectEnrichedItems({});
    EXPECT_EQ(selected.count, 1);
    EXPECT_EQ(model->selectedItemIDs(), QSet<FileUrl>{promoted.id});
}

TEST(CleanupViewModelSelection, AReviewedItemIsSelectedOnlyInASafeTarget)
{
    ViewModelWorld world;
    const auto moved = item("/h/Downloads/big.dmg", 1);
    const auto model = world.makeRestored({
        group("installers.forgotten", CleanupSection::installers(), {moved}, Safety::seguro),
        group("downloads.stale", CleanupSection::downloads(), {moved}, Safety::revisar),
    });
    model->clearSelectedItemIDs();
    world.enrichmentStore()->setEntries({});

    GroupMetadata reviewTarget;
    reviewTarget.id = "downloads.stale";
    model->reselectReviewedItem(moved, reviewTarget);
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());

    GroupMetadata safeTarget;
    safeTarget.id = "installers.forgotten";
    model->reselectReviewedItem(moved, safeTarget);
    // Re-decided at every group that lists it: the last ("revisar") wins.
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());

    model->setGroups({model->groups().front()});
    model->reselectReviewedItem(moved, safeTarget);
    EXPECT_EQ(model->selectedItemIDs(), QSet<FileUrl>{moved.id});
}

TEST(CleanupViewModelSelection, RestoredAndFreshGroupsOfOneSectionShowAsOne)
{
    ViewModelWorld world;
    const auto logs = item("/h/logs", 30), app = item("/h/app", 5), trash = item("/h/.Trash/x", 20);
    const auto model = world.makeRestored({
        group("logs.stale", CleanupSection::system(), {logs}),
        group("apps.unused", CleanupSection::system(), {app}),
    });
    ASSERT_EQ(model->groups().front().section.title, "system");
    model->appendGroup(group("trash", CleanupSection::system(), {trash}));  // a fresh "System" group

    ASSERT_EQ(model->sections().size(), 1u);
    EXPECT_EQ(model->sections().front().groups.size(), 3u);
    ASSERT_EQ(model->storageSegments().size(), 1u);
    EXPECT_EQ(model->storageSegments().front().bytes, 55);
    EXPECT_EQ(model->firstGroupIDInSection("system"), "logs.stale");

    model->clearSelectedItemIDs();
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
    EXPECT_EQ(model->totalBytes(), 10);
    EXPECT_EQ(model->foundTotalBytes(), 10);

    struct Case {
        const char* name;
        QSet<FileUrl> selected;
        qint64 bytes;
    };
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
        EXPECT_EQ(snapshot.groupCount, listed.size());
        EXPECT_EQ(snapshot.bytes, c.bytes);
    }

    // A sibling whose name only starts the same is not inside; a twice-listed id counts once.
    model->appendGroup(group("cache.pip", CleanupSection::caches(), {elsewhere, inside}));
    EXPECT_EQ(model->totalBytes(), 13);
    model->setSelectedItemIDs({inside.id, elsewhere.id});
    const auto snapshot = model->selectionSnapshot();
    EXPECT_EQ(snapshot.itemCount, 2);
    EXPECT_EQ(snapshot.groupCount, 2);
    EXPECT_EQ(snapshot.bytes, 7);
    // The section's segment counts each path once too: the folder, and the sibling.
    EXPECT_EQ(model->storageSegments().front().bytes, 13);
    EXPECT_EQ(model->sections().front().bytes, 13);
}

}  // namespace
}  // namespace vessa::test
