// Deletion: the confirmed items go one at a time on the delete worker, which also works out
// what leaves the list; the main thread only applies the results, in batches.
#include "viewmodels/CleanupViewModel.h"

#include "engine/CleanupExecuting.h"
#include "engine/GroupConsolidation.h"
#include "platform/Clock.h"
#include "platform/RealLocations.h"

#include <algorithm>

namespace vessa {

// What a finished delete hands back to the main thread.
struct CleanupViewModel::DeleteRun {
    std::vector<CleanupGroup> listed;  // the list when the delete was confirmed
    DeletionPlanning::Tally tally;
    std::vector<CleanupGroup> remaining;  // listed, without what was deleted
};

CleanupViewModel::SelectionSnapshot CleanupViewModel::selectionSnapshot() const
{
    SelectionSnapshot snapshot;
    if (selectedItemIDs_.isEmpty()) return snapshot;
    const ListIndex& index = listIndex();
    // Usually every selected id is listed: the set is then shared rather than built anew.
    snapshot.ids = selectedItemIDs_;
    for (const FileUrl& id : selectedItemIDs_) {
        if (!index.ids.contains(id)) {
            snapshot.ids.intersect(index.ids);
            break;
        }
    }
    for (const CleanupGroup& group : groups_) {
        const bool groupSelected = std::any_of(group.items.begin(), group.items.end(), [&](const ScannableItem& item) {
            return selectedItemIDs_.contains(item.id);
        });
        if (groupSelected) ++snapshot.groupCount;
    }
    snapshot.itemCount = snapshot.ids.size();
    snapshot.bytes = GroupConsolidation::selectedBytes(index.paths, selectedItemIDs_);
    return snapshot;
}

bool CleanupViewModel::deleteSelected(std::optional<QSet<FileUrl>> restrictedTo)
{
    cancelAIWork();
    if (phase_.isBusy()) return false;
    setPhase(CleanupPhase::cleaning());

    // What is deleted is fixed here: the list and the confirmed ids as they are now.
    QSet<FileUrl> confirmed = selectedItemIDs_;
    if (restrictedTo) confirmed.intersect(*restrictedTo);
    // Only what the list shows can go.
    confirmed.intersect(listIndex().ids);
    auto run = std::make_shared<DeleteRun>();
    run->listed = groups_;

    Poster post = queuedPoster(this);
    const auto applyBatch = [this](const QList<FileUrl>& leaving) { removeDeletedFromSelection(leaving); };
    const auto finish = [this, run] { finishCleanup(run); };
    deleteQueue_.async([run, confirmed = std::move(confirmed), executor = executor_, post, applyBatch, finish,
                        home = services_.places.home, stop = deleteStop_.source.get_token()] {
        RealLocations locations(home);
        const DeletionPlanning::Plan plan = DeletionPlanning::plan(
            run->listed, confirmed, std::nullopt, [&](const QString& path) { return locations.of(path); });
        const bool completed = DeletionPlanning::execute(
            plan, [&](const ScannableItem& item) { executor->deleteItem(item); }, stop, run->tally,
            [&](QList<FileUrl> leaving) { post([applyBatch, leaving = std::move(leaving)] { applyBatch(leaving); }); });
        // A model that went away lets the running item finish and starts no other.
        if (!completed) return;
        run->remaining = DeletionPlanning::remainingGroups(run->listed, run->tally.leftIDs);
        post(finish);
    });
    return true;
}

// Each set changes once per batch, so what the views derive from it is worked out once.
void CleanupViewModel::removeDeletedFromSelection(const QList<FileUrl>& ids)
{
    if (ids.isEmpty()) return;
    for (const FileUrl& id : ids) {
        selectedItemIDs_.remove(id);
        userOverriddenIDs_.remove(id);
    }
    emit selectedItemIDsChanged();
    emit userOverriddenIDsChanged();
}

void CleanupViewModel::finishCleanup(const std::shared_ptr<DeleteRun>& run)
{
    // Nothing changes the list while a delete runs; should it have, it is worked out anew.
    if (groups_ == run->listed) {
        setGroups(std::move(run->remaining));
    } else {
        setGroups(DeletionPlanning::remainingGroups(groups_, run->tally.leftIDs));
    }
    // The found total follows what is left, as after every other change of the list.
    setFoundTotalBytes(totalBytes());
    // What is gone is no longer there to be offered for review.
    QList<FileUrl> gone = run->tally.deletedPaths;
    gone.append(run->tally.leftIDs);
    auto candidates = DeletionPlanning::remainingCandidates(pendingReviewCandidates_, gone);
    if (candidates.size() != pendingReviewCandidates_.size()) setPendingReviewCandidates(std::move(candidates));
    const DeletionPlanning::Conclusion conclusion = DeletionPlanning::conclude(run->tally);
    if (conclusion.recordsCleanup) {
        setLastCleanupDate(services_.clock->now());
        setLastCleanupFreedBytes(run->tally.freedBytes);
        persistScanCache();
    }
    if (conclusion.errorDetail) {
        setPhase(CleanupPhase::error(*conclusion.errorDetail));
        setCleanupMessage(conclusion.message);
    } else {
        setCleanupMessage(conclusion.message);
        setPhase(CleanupPhase::idle());
    }
}

}  // namespace vessa
