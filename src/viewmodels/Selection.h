#pragma once

#include "ai/EnrichmentStore.h"
#include "model/CleanupGroup.h"
#include "model/Safety.h"

#include <QSet>
#include <QString>

#include <set>
#include <utility>
#include <vector>

// Which items of the cleanup list are marked for deletion. Plain functions over values; the
// view model applies what they decide. The selection holds item ids: readers start from the
// listed items, so ids that match no item count for nothing.
namespace vessa::Selection {

// An item the user cannot select by itself: it could only fail at delete.
bool isSelectionDisabled(const ScannableItem& item);

// The safety of the item's stored enrichment, else the group's baseline.
Safety resolvedSafety(const ScannableItem& item, const CleanupGroup& group, const EnrichmentEntries& entries);

// Only the items of groups that are shown (that hold bytes) are ever selected here.

// Ids of every item rated "seguro", in list order.
std::vector<FileUrl> defaultSelection(const std::vector<CleanupGroup>& groups, const EnrichmentEntries& entries);

// Ids of the "seguro" items of the groups whose id is not among the ids listed before.
std::vector<FileUrl> validationSelection(const std::vector<CleanupGroup>& groups, const QSet<QString>& previousGroupIDs,
                                         const EnrichmentEntries& entries);

// The items of the groups whose section has that id, in list order.
std::vector<ScannableItem> itemsInSection(const std::vector<CleanupGroup>& groups, const QString& sectionID);

// Off for no items or none selected, on when all are, mixed otherwise; an id listed twice
// counts twice.
TriState selectionState(const std::vector<ScannableItem>& items, const QSet<FileUrl>& selected);

// What a toggle does to each item of a set in that state: a fully selected set is cleared,
// any other is selected whole.
bool toggleSelects(TriState state);

// One decision of a re-selection walk: select (true) or unselect the id.
using Decision = std::pair<FileUrl, bool>;

// For every item with one of the keys that the user has not set by hand, in list order:
// select it when it is rated "seguro", else unselect it. An id met in several groups is
// decided at each, so the last wins.
std::vector<Decision> reselection(const std::vector<CleanupGroup>& groups, const std::set<EnrichmentKey>& keys,
                                  const QSet<FileUrl>& userOverridden, const EnrichmentEntries& entries);

// Whether an item the review moved into the group metadata names is re-decided: only when that
// group is listed and its baseline is "seguro".
bool reviewedItemIsReselected(const std::vector<CleanupGroup>& groups, const GroupMetadata& metadata);

}  // namespace vessa::Selection
