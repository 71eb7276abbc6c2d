/*
 * Checks the review-move rules with fixed inputs. applyPatches turns promote, reclassify and
 * demote patches into a new group list and a record of each move. uncoveredCandidates filters
 * review candidates and mergeCandidates combines them. Each case builds groups with the local
 * helpers and passes title and reason lookups that tag the id, so a test can tell where a title
 * came from, plus a stored-safety lookup keyed by enrichment key.
 */
#include "viewmodels/ReviewMoves.h"

#include "GroupFixtures.h"

#include "engine/GroupConsolidation.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

using test::item;

// Builds a group whose title equals its id, so a title that reads "title:..." can only have come
// from titleOf.
CleanupGroup group(const QString& id, Safety baseline, std::vector<ScannableItem> items,
                   const QString& provider = "cache")
{
    CleanupGroup g;
    g.id = id;
    g.title = id;
    g.providerID = {provider};
    g.baselineSafety = baseline;
    g.items = std::move(items);
    return g;
}

// Target metadata with an icon and subtitle derived from the id; an existing group that receives
// items takes this subtitle but keeps its own baseline and title, as the insertion test shows.
GroupMetadata target(const QString& id, Safety baseline)
{
    GroupMetadata m;
    m.id = id;
    m.icon = "icon." + id;
    m.providerID = {"cache"};
    m.subtitle = "sub." + id;
    m.baselineSafety = baseline;
    return m;
}

QString titleOf(const QString& id)
{
    return "title:" + id;
}
QString reasonOf(const QString& id)
{
    return "reason:" + id;
}

// A stored-safety lookup that knows no key, so only the baselines decide a move's safety.
std::optional<Safety> nothingStored(const EnrichmentKey&)
{
    return std::nullopt;
}

TEST(ModelPassReviewMoves, SafetyAfterAMoveIsNeverLowerThanBefore)
{
    const std::vector<CleanupGroup> groups = {
        group("discover.caches", Safety::revisar, {item("/h/loose", 5, "k:loose")})};
    // Reports risco for the loose item's key alone, showing that a stored value can raise the
    // result above both baselines.
    const auto storedRisco = [](const EnrichmentKey& key) -> std::optional<Safety> {
        if (key.rawValue == "k:loose") return Safety::risco;
        return std::nullopt;
    };
    struct Case {
        const char* name;
        std::vector<CleanupGroup> groups;
        ReviewMoves::StoredSafety stored;
        Safety targetBaseline;
        Safety expected;
    };
    // In each row the expected safety is the riskier of what the item had and the target's
    // baseline: revisar from the source group, risco from the store, revisar for a path in no
    // group, and risco from the target.
    const Case cases[] = {
        {"source baseline revisar into seguro", groups, nothingStored, Safety::seguro, Safety::revisar},
        {"stored risco into seguro", groups, storedRisco, Safety::seguro, Safety::risco},
        {"loose candidate into seguro", {}, nothingStored, Safety::seguro, Safety::revisar},
        {"revisar into risco", groups, nothingStored, Safety::risco, Safety::risco},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = ReviewMoves::applyPatches(
            c.groups,
            {ReviewPatch::promote(ReviewPatch::reviewedItem("/h/loose", 5, true), target("cache.x", c.targetBaseline))},
            c.stored, titleOf, reasonOf);
        ASSERT_EQ(applied.moves.size(), 1u);
        EXPECT_EQ(applied.moves[0].safety, c.expected);
    }
}

TEST(ModelPassReviewMoves, InsertingKeepsTheGroupsBaselineAndTitleAndCreatesMissingGroups)
{
    const std::vector<CleanupGroup> groups = {
        group("cache.x", Safety::revisar, {item("/h/big", 100)}),
        group("discover.caches", Safety::revisar, {item("/h/moved", 50), item("/h/other", 1)}, "discover"),
    };
    // The reclassify moves /h/moved into the existing cache.x, the promote creates cache.new, and
    // the demote leaves /h/other where it was; only the first two count toward movedItems.
    const auto applied = ReviewMoves::applyPatches(
        groups,
        {ReviewPatch::reclassify(ReviewPatch::reviewedItem("/h/moved", 50, true), "discover.caches",
                                 target("cache.x", Safety::seguro)),
         ReviewPatch::promote(ReviewPatch::reviewedItem("/h/new", 500, true), target("cache.new", Safety::seguro)),
         ReviewPatch::demote("/h/other")},
        nothingStored, titleOf, reasonOf);
    // The sizes give the order: cache.new holds 500, cache.x holds 100 plus the moved 50, and
    // discover.caches is down to 1.
    ASSERT_EQ(applied.groups.size(), 3u);
    EXPECT_EQ(applied.groups[0].id, "cache.new");  // re-sorted by size
    EXPECT_EQ(applied.groups[0].title, "title:cache.new");
    EXPECT_EQ(applied.groups[0].baselineReason, "reason:cache.new");
    const CleanupGroup& existing = applied.groups[1];
    EXPECT_EQ(existing.id, "cache.x");
    // The title stays the group's own, not titleOf's, while the reason is refreshed from reasonOf.
    EXPECT_EQ(existing.title, "cache.x");
    EXPECT_EQ(existing.subtitle, "sub.cache.x");
    EXPECT_EQ(existing.baselineSafety, Safety::revisar);
    EXPECT_EQ(existing.baselineReason, "reason:cache.x");
    ASSERT_EQ(existing.items.size(), 2u);
    EXPECT_EQ(existing.items[1].url, "/h/moved");
    EXPECT_EQ(applied.groups[2].items, (std::vector<ScannableItem>{item("/h/other", 1)}));
    EXPECT_EQ(applied.movedItems, 2);
    // The moves follow patch order, and a reclassify is not marked as a promotion.
    EXPECT_FALSE(applied.moves[0].promoted);
    EXPECT_TRUE(applied.moves[1].promoted);
}

TEST(ModelPassReviewMoves, OverlappingPatchesAreSkippedAndRepeatsCountOnce)
{
    const std::vector<CleanupGroup> groups = {
        group("cache.x", Safety::seguro, {item("/h/cache", 100)}),
        group("discover.caches", Safety::revisar, {item("/h/loose", 5)}, "discover"),
    };
    const auto promote = [](const QString& path) {
        return ReviewPatch::promote(ReviewPatch::reviewedItem(path, 1, true), target("cache.y", Safety::revisar));
    };
    // /h/cache/inner lies inside cache.x's item and /h covers every item, so both are skipped;
    // /h/loose and /h/loose/ name the same path, giving two move records but one moved item.
    const auto applied = ReviewMoves::applyPatches(
        groups, {promote("/h/cache/inner"), promote("/h"), promote("/h/loose"), promote("/h/loose/")}, nothingStored,
        titleOf, reasonOf);
    EXPECT_EQ(applied.movedItems, 1);
    ASSERT_EQ(applied.moves.size(), 2u);
    // The emptied discover.caches group is gone, leaving cache.x and the new cache.y.
    EXPECT_EQ(applied.groups.size(), 2u);
    EXPECT_EQ(applied.groups[1].id, "cache.y");
    EXPECT_EQ(applied.groups[1].items.size(), 1u);
}

// A moved item is built anew from its path and size: it takes over the hard-linked files the
// walk found at its path, so the list's figures still count a file it shares once.
TEST(ModelPassReviewMoves, AMovedItemKeepsTheHardLinkedFilesListedAtItsPath)
{
    const LinkedFiles shared({{2049, 7, 80, 2, 1}});
    auto linked = item("/h/moved", 100);
    linked.linkedFiles = shared;
    auto other = item("/h/other", 100);
    other.linkedFiles = shared;
    const std::vector<CleanupGroup> groups = {
        group("cache.x", Safety::revisar, {other}),
        group("discover.caches", Safety::revisar, {linked}, "discover"),
    };
    // Runs once as a reclassify into an existing group and once as a promote whose path has a
    // trailing slash; both must find the walked item and carry its linked files.
    for (const ReviewPatch& patch : {ReviewPatch::reclassify(ReviewPatch::reviewedItem("/h/moved", 100, true),
                                                             "discover.caches", target("cache.x", Safety::seguro)),
                                     ReviewPatch::promote(ReviewPatch::reviewedItem("/h/moved/", 100, true),
                                                          target("cache.new", Safety::seguro))}) {
        const auto applied = ReviewMoves::applyPatches(groups, {patch}, nothingStored, titleOf, reasonOf);
        ASSERT_EQ(applied.moves.size(), 1u);
        EXPECT_EQ(applied.moves[0].item.linkedFiles, shared);
        // 120 is less than the 200 that the two item sizes add up to, which holds only while the
        // file both items list is counted once.
        EXPECT_EQ(GroupConsolidation::distinctBytes(applied.groups), 120);
    }
}

TEST(ModelPassReviewMoves, CandidatesCoveredByDedicatedGroupsAreDroppedAndMergedByURL)
{
    const std::vector<CleanupGroup> groups = {
        group("cache.x", Safety::seguro, {item("/h/.cache/pip", 100)}),
        group("discover.caches", Safety::revisar, {item("/h/.cache/other", 5)}, "discover"),
    };
    const std::vector<ScanReviewCandidate> candidates = {
        {"/h/.cache/pip/wheels", 1, "wheels", true, std::nullopt},
        {"/h/.cache", 2, ".cache", true, std::nullopt},
        {"/h/.cache/pip", 3, "pip", true, std::nullopt},
        {"/h/.cache/other", 4, "other", true, std::nullopt},
    };
    // Candidates at, inside or above the dedicated item /h/.cache/pip are dropped; /h/.cache/other
    // survives because a discover group listing it does not cover it.
    const auto kept = ReviewMoves::uncoveredCandidates(candidates, groups);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].url, "/h/.cache/other");

    std::vector<ScanReviewCandidate> pending = {candidates[3], candidates[1]};
    // Merging by URL replaces the pending other entry in place with size 9 and appends wheels
    // after the untouched .cache entry.
    ReviewMoves::mergeCandidates(pending, {{"/h/.cache/other", 9, "other", true, std::nullopt}, candidates[0]});
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].size, 9);
    EXPECT_EQ(pending[2].url, "/h/.cache/pip/wheels");
}

}  // namespace
}  // namespace vessa
