/*
 * Drives CleanupViewModel through enrichment and review passes using a fake enricher, a fake
 * reviewer, a fake clock and the enrichment store that ViewModelWorld provides. Each test builds a
 * PassWorld and gives the model groups. It then starts a pass and pushes patches or a finished
 * review through the fakes. It checks selection, analyzing keys, group layout and whether the
 * enrichment cache file reached disk. The clock only moves when a test advances it, so save delays
 * are checked to the millisecond instead of by waiting.
 */
#include "viewmodels/CleanupViewModel.h"

#include "GroupFixtures.h"
#include "ScanFakes.h"
#include "ViewModelFakes.h"

#include "model/LocalizedStrings.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vessa::test {
namespace {

using std::chrono::milliseconds;

// Only this group carries the "discover" provider and a revisar baseline, and in these tests only
// its items go into an enrichment pass.
CleanupGroup discoverGroup(std::vector<ScannableItem> items)
{
    auto made = group("discover.caches", CleanupSection::caches(), std::move(items), Safety::revisar);
    made.providerID = {"discover"};
    return made;
}

// The metadata a review promotion moves an item under. The subtitle is checked after the move to
// show the group took the metadata on.
GroupMetadata metadata(const QString& id, Safety baseline)
{
    GroupMetadata made;
    made.id = id;
    made.icon = "folder";
    made.section = CleanupSection::caches();
    made.providerID = {"test"};
    made.subtitle = "moved here";
    made.baselineSafety = baseline;
    return made;
}

// Waits for queued store writes first, so the file check does not race a write in progress.
bool enrichmentFileWritten(ViewModelWorld& world)
{
    world.enrichmentStore()->waitForPendingWrites();
    return QFile::exists(world.enrichmentCachePath());
}

// Connects both fakes and makes both availability callbacks return true, so neither pass is held
// back before it reaches its fake.
struct PassWorld {
    ViewModelWorld world;
    std::shared_ptr<FakeEnricher> enricher = std::make_shared<FakeEnricher>();
    std::shared_ptr<FakeReviewer> reviewer = std::make_shared<FakeReviewer>();

    std::unique_ptr<CleanupViewModel> make()
    {
        auto model = world.make();
        model->setEnricher(enricher);
        model->setReviewer(reviewer);
        model->setIsEnrichmentAvailable([] { return true; });
        model->setIsReviewAvailable([] { return true; });
        return model;
    }
};

TEST(ModelPass, EnrichmentPatchesReselectAndOneSaveFollowsTheLastPatch)
{
    PassWorld w;
    const auto d1 = item("/v/d1", 10), d2 = item("/v/d2", 20), d3 = item("/v/d3", 30), c1 = item("/v/c1", 40);
    auto model = w.make();
    // d3 already has a store entry and c1 sits outside the discover group, so the pass below
    // carries neither of them.
    w.world.enrichmentStore()->setEntries({{d3.enrichmentKey, enrichment(Safety::seguro)}});
    model->setGroups({discoverGroup({d1, d2, d3}), group("cache.x", CleanupSection::caches(), {c1})});
    model->applyDefaultSelection();
    // d2 is turned off before the pass starts. It still goes into the pass, but its later patch
    // must not turn it back on.
    model->setSelected(false, d2);

    model->startEnrichment();
    ASSERT_EQ(w.enricher->passes.size(), 1u);
    ASSERT_EQ(w.enricher->passes[0].groups.size(), 1u);
    EXPECT_EQ(w.enricher->passes[0].groups[0].items, (std::vector<ScannableItem>{d1, d2}));
    EXPECT_TRUE(model->isEnriching());
    EXPECT_EQ(model->analyzingKeys(), (std::set<EnrichmentKey>{d1.enrichmentKey, d2.enrichmentKey}));

    // A seguro patch selects d1 and drops it from the analyzing keys at once.
    w.enricher->send({d1.enrichmentKey, enrichment(Safety::seguro)});
    EXPECT_TRUE(model->isSelected(d1));
    EXPECT_EQ(model->analyzingKeys(), std::set<EnrichmentKey>{d2.enrichmentKey});
    w.world.clock->advance(milliseconds(300));
    w.enricher->send({d2.enrichmentKey, enrichment(Safety::seguro)});
    EXPECT_FALSE(model->isSelected(d2));  // set by hand
    w.world.clock->advance(milliseconds(300));
    // This third patch at 600 ms restarts the save delay, so the save falls due at 600 + 1600 =
    // 2200 ms. At 2199 ms nothing is on disk, and one more millisecond writes the file.
    w.enricher->send({d1.enrichmentKey, enrichment(Safety::seguro, "Renamed")});

    w.world.clock->advance(milliseconds(1599));
    EXPECT_FALSE(enrichmentFileWritten(w.world));
    w.world.clock->advance(milliseconds(1));
    EXPECT_TRUE(enrichmentFileWritten(w.world));

    // Finishing the pass clears the keys still being analyzed and ends the enriching state.
    w.enricher->finish();
    EXPECT_TRUE(model->analyzingKeys().empty());
    EXPECT_FALSE(model->isEnriching());

    // Every eligible key now has a model entry: no pass starts.
    model->startEnrichment();
    EXPECT_EQ(w.enricher->passes.size(), 1u);
    EXPECT_FALSE(model->isEnriching());
}

TEST(ModelPass, ADeleteDropsLaterPatchesAndThePendingSave)
{
    PassWorld w;
    const auto d1 = item("/v/d1", 10), d2 = item("/v/d2", 20);
    auto model = w.make();
    model->setGroups({discoverGroup({d1, d2})});
    model->startEnrichment();
    w.enricher->send({d1.enrichmentKey, enrichment(Safety::seguro)});

    // Deleting the selection ends both passes at once. A patch that arrives after that must not
    // reach the store.
    ASSERT_TRUE(model->deleteSelected());
    EXPECT_FALSE(model->isEnriching());
    EXPECT_FALSE(model->isReviewing());
    EXPECT_TRUE(model->analyzingKeys().empty());
    w.enricher->send({d2.enrichmentKey, enrichment(Safety::seguro)});
    EXPECT_FALSE(w.world.enrichmentStore()->enrichment(d2.enrichmentKey).has_value());
    // Once the delete has returned to idle, even 5000 ms, far past the 1600 ms delay above, writes
    // no file. The save queued by the d1 patch is dropped with the pass.
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));
    w.world.clock->advance(milliseconds(5000));
    EXPECT_FALSE(enrichmentFileWritten(w.world));
}

TEST(ModelPass, APromotedItemKeepsItsSafetyAlsoAfterARestart)
{
    PassWorld w;
    const auto loose = item("/v/loose", 500), kept = item("/v/kept", 100);
    auto model = w.make();
    // loose (500 bytes) is the discover candidate and kept (100 bytes) sits in a seguro group. 500
    // + 100 gives the 600 that both totals expect after the move.
    model->setGroups({discoverGroup({loose}), group("cache.x", CleanupSection::caches(), {kept}, Safety::seguro)});
    model->applyDefaultSelection();
    model->startReview();
    ASSERT_EQ(w.reviewer->passes.size(), 1u);
    EXPECT_TRUE(model->isReviewing());

    const auto moved = ReviewPatch::reviewedItem(loose.url, loose.size, true);
    // loose moves into cache.x and takes its metadata, and the emptied discover group leaves the
    // list. The message counts only the promotion, and kept stays selected.
    w.reviewer->finish(
        {ReviewPatch::promote(moved, metadata("cache.x", Safety::seguro)), ReviewPatch::demote("/v/kept")});
    EXPECT_FALSE(model->isReviewing());
    ASSERT_EQ(model->groups().size(), 1u);
    EXPECT_EQ(model->groups()[0].baselineSafety, Safety::seguro);
    EXPECT_EQ(model->groups()[0].subtitle, "moved here");
    EXPECT_EQ(model->groups()[0].items.size(), 2u);
    // Even inside a seguro group, an item the review moved there is not selected.
    EXPECT_FALSE(model->isSelected(moved));
    EXPECT_TRUE(model->isSelected(kept));
    EXPECT_TRUE(model->aiDiscoveredURLs().contains(moved.url));
    EXPECT_EQ(model->reviewMessage(), LocalizedStrings::reviewPromotedOnly(1));
    EXPECT_EQ(model->foundTotalBytes(), 600);
    EXPECT_EQ(model->indexedBytes(), 600);

    // Saved and restored: the moved item is still not taken for safe.
    model->persistScanCache();
    model->waitForScanCacheWrites();
    w.world.clock->advance(milliseconds(1000));
    ASSERT_TRUE(enrichmentFileWritten(w.world));
    model.reset();
    // Emptying the store before the restart means the restored selection cannot come from entries
    // still held in memory.
    w.world.enrichmentStore()->setEntries({});
    auto restored = w.make();
    ASSERT_TRUE(restored->didHydrateFromScanCache());
    EXPECT_EQ(restored->selectedItemIDs(), QSet<FileUrl>{kept.id});

    restored->dismissReviewMessage();
    EXPECT_EQ(restored->reviewMessage(), std::nullopt);
}

TEST(ModelPass, CoveredCandidatesAndOverlappingMovesChangeNothing)
{
    PassWorld w;
    const auto cache = item("/v/cache", 100), loose = item("/v/loose", 5);
    auto model = w.make();
    model->setGroups({group("cache.x", CleanupSection::caches(), {cache}), discoverGroup({loose})});
    // /v/cache/inside lies inside the listed /v/cache folder, so only /v/loose is offered to the
    // reviewer.
    model->setPendingReviewCandidates(
        {{"/v/cache/inside", 1, "inside", true, std::nullopt}, {"/v/loose", 5, "loose", true, std::nullopt}});
    const auto before = model->groups();
    model->startReview();
    ASSERT_EQ(w.reviewer->passes.size(), 1u);
    ASSERT_EQ(w.reviewer->passes[0].candidates.size(), 1u);
    EXPECT_EQ(w.reviewer->passes[0].candidates[0].url, "/v/loose");

    // Promoting the covered path and demoting a listed item must leave the groups, the message and
    // the discovered URLs as they were.
    w.reviewer->finish({ReviewPatch::promote(ReviewPatch::reviewedItem("/v/cache/inside", 1, true),
                                             metadata("cache.y", Safety::seguro)),
                        ReviewPatch::demote("/v/loose")});
    EXPECT_EQ(model->groups(), before);
    EXPECT_EQ(model->reviewMessage(), std::nullopt);
    EXPECT_TRUE(model->aiDiscoveredURLs().isEmpty());
    EXPECT_FALSE(model->isReviewing());
}

}  // namespace
}  // namespace vessa::test
