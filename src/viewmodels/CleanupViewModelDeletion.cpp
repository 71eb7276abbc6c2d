// Deletion: the confirmed items go one at a time on the delete worker, which also works out
// what leaves the list; the main thread only applies the results, in batches.
#include "viewmodels/CleanupViewModel.h"

#include "engine/CleanupExecuting.h"
#include "engine/GroupConsolidation.h"
#include "platform/Clock.h"

#include <algorithm>

namespace vessa {

// What a finished delete hands back to the main thread.
struct CleanupViewModel::DeleteRun {
    std::vector<CleanupGroup> listed;  // the list when the delete was confirmed; let go once done
    quint64 listRevision = 0;          // of the list then
    DeletionPlanning::Tally tally;
    std::vector<CleanupGroup> remaining;  // listed, without what was deleted
};

CleanupViewModel::SelectionSnapshot CleanupViewModel::selectionSnapshot() const
{
    SelectionSnapshot snapshot;
    if (selectedItemIDs_.isEmpty()) return snapshot;
    const SelectionFigures::Figures& figures = selectionFigures_.read(listIndex(), selectedItemIDs_);
    // Usually every selected id is listed: the set is then shared rather than built anew.
    snapshot.ids = selectionFigures_.listedIDs(listIndex(), selectedItemIDs_);
    snapshot.groupCount = figures.groupCount;
    snapshot.itemCount = figures.itemCount;
    snapshot.bytes = figures.bytes;
    return snapshot;
}

bool CleanupViewModel::deleteSelected(std::optional<QSet<FileUrl>> restrictedTo)
{
    cancelAIWork();
    if (phase_.isBusy()) return false;
    setPhase(CleanupPhase::cleaning());

    // What is deleted is fixed here: the list and the confirmed ids as they are now.
    QSet<FileUrl> confirmed = selectedItemIDs_.ids();
    if (restrictedTo) confirmed.intersect(*restrictedTo);
    auto run = std::make_shared<DeleteRun>();
    run->listed = groups_;
    run->listRevision = listRevision_;

    Poster post = queuedPoster(this);
    const auto applyBatch = [this](const QList<FileUrl>& leaving) { removeDeletedFromSelection(leaving); };
    const auto finish = [this, run] { finishCleanup(run); };
    deleteQueue_.async([run, confirmed = std::move(confirmed), executor = executor_, post, applyBatch, finish,
                        stop = deleteStop_.source.get_token()] {
        const DeletionPlanning::Plan plan = DeletionPlanning::plan(run->listed, confirmed, std::nullopt);
        const bool completed = DeletionPlanning::execute(
            plan, [&](const ScannableItem& item) { executor->deleteItem(item); }, stop, run->tally,
            [&](QList<FileUrl> leaving) { post([applyBatch, leaving = std::move(leaving)] { applyBatch(leaving); }); });
        // A model that went away lets the running item finish and starts no other.
        if (!completed) return;
        run->remaining = DeletionPlanning::remainingGroups(run->listed, run->tally.deletedPaths);
        // Freed here rather than on the main thread.
        std::vector<CleanupGroup>().swap(run->listed);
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
    std::vector<CleanupGroup> remaining = listRevision_ == run->listRevision
                                              ? std::move(run->remaining)
                                              : DeletionPlanning::remainingGroups(groups_, run->tally.deletedPaths);
    // The list that goes is freed on the delete worker: on a large list that takes a while.
    deleteQueue_.async([gone = replaceList(std::move(remaining))] {});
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
