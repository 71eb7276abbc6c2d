#pragma once

#include "ai/CleanupReviewService.h"
#include "ai/ReviewCandidates.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Places pending review items whose group is plain from their path alone, without the model.
namespace vessa::ReviewPromotionHeuristics {

using PendingReviewItem = CleanupReviewService::PendingReviewItem;

// One row of the category table: a group id and the lower-case fragments that point to it.
struct CategoryRow {
    const char* groupID;
    std::vector<const char*> fragments;
};

// The rows in the order they are tried; the first row with a matching fragment wins.
const std::vector<CategoryRow>& categoryTable();

// The probe registry's metadata by group id.
GroupMetadataLookup registryGroupMetadata();

// The group of the first row with a fragment inside the standardized, lower-cased path.
std::optional<QString> reviewCategoryForPath(const QString& path);

// Promotes the item into its path's group, or moves it there from another group; none when the
// path matches no row or the lookup lacks the group.
std::optional<ReviewPatch> heuristicReviewPatch(const PendingReviewItem& item,
                                                const GroupMetadataLookup& lookup = registryGroupMetadata());

// The patches of the items the table places, and the items left for the model; both in input order.
std::pair<std::vector<ReviewPatch>, std::vector<PendingReviewItem>> partitionPendingReviewItems(
    const std::vector<PendingReviewItem>& items, const GroupMetadataLookup& lookup = registryGroupMetadata());

}  // namespace vessa::ReviewPromotionHeuristics
