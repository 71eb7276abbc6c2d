#pragma once

#include "ai/ReviewCandidates.h"
#include "model/CleanupGroup.h"
#include "model/Safety.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// How the review pass moves items between groups. Plain functions over values; the view model
// applies their results to its state.
namespace vessa::ReviewMoves {

// The safety the enrichment store holds for a key, if any.
using StoredSafety = std::function<std::optional<Safety>(const EnrichmentKey&)>;

// The candidates that no dedicated (non-discover) group already holds, contains or lies in:
// those would move an item a known group already offers.
std::vector<ScanReviewCandidate> uncoveredCandidates(const std::vector<ScanReviewCandidate>& candidates,
                                                     const std::vector<CleanupGroup>& groups);

// Adds fresh candidates to the pending ones; one with a URL already pending takes its place.
void mergeCandidates(std::vector<ScanReviewCandidate>& pending, const std::vector<ScanReviewCandidate>& fresh);

// True when a listed item at another path holds the URL or lies inside it, so that moving it
// would list the same bytes twice.
bool overlapsOtherListedItem(const std::vector<CleanupGroup>& groups, const FileUrl& url);

// The item's safety before a move: the highest resolved safety of the listed items at its
// path (stored entry, else their group's baseline); for an item no group lists, its own stored
// entry, else "revisar".
Safety safetyBeforeMove(const std::vector<CleanupGroup>& groups, const ScannableItem& item, const StoredSafety& stored);

// The hard-linked files of a listed item at the URL's path, if any: an item the review names
// anew is built from a path and a size, and takes over what the walk found there.
LinkedFiles linkedFilesAtPath(const std::vector<CleanupGroup>& groups, const FileUrl& url);

// Every group without the items at the URL's path; groups left empty go.
std::vector<CleanupGroup> removeItemsAtPath(const std::vector<CleanupGroup>& groups, const FileUrl& url);

// Puts the item into the group the metadata names (created at the end when absent), sorts the
// group's items and then the groups by size, largest first. A group that already lists the
// item's id is left alone. An existing group's baseline is never lowered by the metadata.
// titleOf and reasonOf give a group id's localized title and reason.
std::vector<CleanupGroup> insertReviewedItem(std::vector<CleanupGroup> groups, const GroupMetadata& target,
                                             const ScannableItem& item,
                                             const std::function<QString(const QString&)>& titleOf,
                                             const std::function<QString(const QString&)>& reasonOf);

// One move the review made.
struct Move {
    ScannableItem item;
    GroupMetadata target;
    bool promoted = false;            // a promote patch (the item was found by the review)
    Safety safety = Safety::revisar;  // the item's safety after the move: never below before
};

struct Applied {
    std::vector<CleanupGroup> groups;
    std::vector<Move> moves;  // in patch order
    qint64 movedItems = 0;    // distinct items moved
};

// Applies the patches in order. Demotes change nothing; a patch whose item overlaps another
// listed item is skipped and not counted.
Applied applyPatches(const std::vector<CleanupGroup>& groups, const std::vector<ReviewPatch>& patches,
                     const StoredSafety& stored, const std::function<QString(const QString&)>& titleOf,
                     const std::function<QString(const QString&)>& reasonOf);

}  // namespace vessa::ReviewMoves
