/*
 * Checks Selection's free functions: the on, mixed or off state of a list against a selected set,
 * an item's safety resolved from stored enrichment over its group's baseline, and the three walks
 * that choose what to select (the first selection, the one after a validation and a re-rating). It
 * also checks whether a reviewed item is reselected into a target group. Each test builds groups
 * with the shared fixtures and compares the result to an explicit answer.
 */
#include "viewmodels/Selection.h"

#include "GroupFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace vessa::test {
namespace {

const CleanupSection caches = CleanupSection::caches();

TEST(Selection, StateCountsListedItemsAgainstTheSet)
{
    const ScannableItem a = item("/h/a", 1), b = item("/h/b", 2);
    struct Case {
        const char* name;
        std::vector<ScannableItem> items;
        QSet<FileUrl> selected;
        TriState state;
    };
    const Case cases[] = {
        {"empty list is off, not on", {}, {}, TriState::off},
        {"empty list ignores the set", {}, {"/h/a"}, TriState::off},
        {"none selected", {a, b}, {"/h/x"}, TriState::off},
        {"part selected", {a, b}, {"/h/a"}, TriState::mixed},
        {"all selected", {a, b}, {"/h/a", "/h/b"}, TriState::on},
        {"an id listed twice counts twice", {a, a, b}, {"/h/a"}, TriState::mixed},
    };
    // The state counts list entries, not distinct ids: with a selected, [a, a, b] is mixed, and an
    // empty list is off whatever the set holds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Selection::selectionState(c.items, c.selected), c.state);
    }
    // A toggle selects from off and from mixed and deselects only from on.
    EXPECT_TRUE(Selection::toggleSelects(TriState::off));
    EXPECT_TRUE(Selection::toggleSelects(TriState::mixed));
    EXPECT_FALSE(Selection::toggleSelects(TriState::on));
}

TEST(Selection, DefaultSelectionTakesTheStoredRatingOverTheBaseline)
{
    const ScannableItem plain = item("/h/plain", 1), ratedSafe = item("/h/rated-safe", 1),
                        ratedReview = item("/h/rated-review", 1), risky = item("/h/risky", 1);
    // The stored rating overrides in both directions: rated-safe is selected from a revisar group,
    // while rated-review and risky drop out of a seguro group, so only rated-safe is chosen.
    const std::vector<CleanupGroup> groups = {
        group("review.group", caches, {plain, ratedSafe}, Safety::revisar),
        group("safe.group", caches, {ratedReview, risky}, Safety::seguro),
    };
    EnrichmentEntries entries;
    entries[ratedSafe.enrichmentKey] = enrichment(Safety::seguro);
    entries[ratedReview.enrichmentKey] = enrichment(Safety::revisar);
    entries[risky.enrichmentKey] = enrichment(Safety::risco);

    EXPECT_EQ(Selection::resolvedSafety(plain, groups[0], entries), Safety::revisar);
    EXPECT_EQ(Selection::resolvedSafety(ratedSafe, groups[0], entries), Safety::seguro);
    EXPECT_EQ(Selection::defaultSelection(groups, entries), std::vector<FileUrl>{"/h/rated-safe"});
}

TEST(Selection, ValidationSelectsOnlyTheSafeItemsOfNewGroups)
{
    const std::vector<CleanupGroup> groups = {
        group("cache.npm", caches, {item("/h/old", 1)}),
        group("cache.pip", caches, {item("/h/new", 1), item("/h/new-risky", 1)}),
        group("cache.go", caches, {item("/h/new-review", 1)}, Safety::revisar),
    };
    EnrichmentEntries entries;
    entries[EnrichmentKey{"url:/h/new-risky"}] = enrichment(Safety::risco);

    // With all three ids given nothing is selected. With only cache.npm given, "/h/new" is
    // selected, "/h/new-risky" is held back by its stored risco rating and "/h/new-review" by its
    // group's revisar baseline.
    EXPECT_EQ(Selection::validationSelection(groups, {"cache.npm", "cache.pip", "cache.go"}, entries),
              std::vector<FileUrl>{});
    EXPECT_EQ(Selection::validationSelection(groups, {"cache.npm"}, entries), std::vector<FileUrl>{"/h/new"});
}

TEST(Selection, ReselectionSkipsHandSetItemsAndLetsTheLastGroupDecide)
{
    const ScannableItem touched = item("/h/touched", 1), untouched = item("/h/untouched", 1),
                        shared = item("/h/shared", 1), unrelated = item("/h/unrelated", 1);
    const std::vector<CleanupGroup> groups = {
        group("first", caches, {touched, untouched, shared, unrelated}, Safety::seguro),
        group("second", caches, {shared}, Safety::revisar),
    };
    EnrichmentEntries entries;
    entries[touched.enrichmentKey] = enrichment(Safety::seguro);
    entries[untouched.enrichmentKey] = enrichment(Safety::revisar);

    // Only items whose keys are re-rated get decisions. "/h/touched" is skipped as hand-set and
    // "/h/untouched" turns false on its revisar rating. "/h/shared" gets one decision per group in
    // list order, true then false, so the last decides. "/h/unrelated" has no key and gets none.
    const std::set<EnrichmentKey> keys = {touched.enrichmentKey, untouched.enrichmentKey, shared.enrichmentKey};
    const std::vector<Selection::Decision> expected = {
        {"/h/untouched", false}, {"/h/shared", true}, {"/h/shared", false}};
    EXPECT_EQ(Selection::reselection(groups, keys, {"/h/touched"}, entries), expected);
    EXPECT_TRUE(Selection::reselection(groups, {}, {}, entries).empty());
}

// A group without bytes is not shown, so none of its items may be selected, whichever walk
// selects: the first selection, the one after a validation, or a re-rating.
TEST(Selection, ItemsOfGroupsThatAreNotShownAreNeverSelected)
{
    // The zero-byte item leaves the trash group with no bytes, so each walk must pick only
    // "/h/shown".
    const ScannableItem shown = item("/h/shown", 5), hidden = item("/h/hidden", 0);
    const std::vector<CleanupGroup> groups = {
        group("cache.npm", caches, {shown}, Safety::seguro),
        group("trash", caches, {hidden}, Safety::seguro),
    };
    const EnrichmentEntries entries;
    struct Case {
        const char* walk;
        std::function<std::vector<FileUrl>()> selected;
    };
    const Case cases[] = {
        {"default", [&] { return Selection::defaultSelection(groups, entries); }},
        {"validation", [&] { return Selection::validationSelection(groups, {}, entries); }},
        {"reselection",
         [&] {
             std::vector<FileUrl> ids;
             const auto decisions =
                 Selection::reselection(groups, {shown.enrichmentKey, hidden.enrichmentKey}, {}, entries);
             for (const auto& [id, select] : decisions) {
                 if (select) ids.push_back(id);
             }
             return ids;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.walk);
        // Every walk must give the same single id: validation with no ids given, and reselection
        // with both keys re-rated.
        EXPECT_EQ(c.selected(), std::vector<FileUrl>{shown.id});
    }
}

TEST(Selection, ReviewedItemIsReselectedOnlyIntoAListedSafeGroup)
{
    // cache.npm is listed twice, first seguro with an item, then revisar and empty; the expected
    // true follows the first listing. downloads.stale is revisar and cache.pip is not listed.
    const std::vector<CleanupGroup> groups = {
        group("cache.npm", caches, {item("/h/a", 1)}, Safety::seguro),
        group("downloads.stale", caches, {item("/h/b", 1)}, Safety::revisar),
        group("cache.npm", caches, {}, Safety::revisar),
    };
    struct Case {
        const char* target;
        bool reselected;
    };
    const Case cases[] = {{"cache.npm", true}, {"downloads.stale", false}, {"cache.pip", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Only the id is set, so it alone chooses the group.
        GroupMetadata metadata;
        metadata.id = c.target;
        EXPECT_EQ(Selection::reviewedItemIsReselected(groups, metadata), c.reselected);
    }
}

}  // namespace
}  // namespace vessa::test
