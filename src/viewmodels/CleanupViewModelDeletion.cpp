// Deletion: the delete worker hands the confirmed items to the executor (items that do not
// overlap go side by side on the work pool) and takes their outcomes in list order; it also works
// out what leaves the list. The main thread only applies the results and the progress, in batches.
#include "viewmodels/CleanupViewModel.h"

#include "engine/CleanupExecuting.h"
#include "engine/DeletionPipeline.h"
#include "engine/GroupConsolidation.h"
#include "model/Localization.h"
#include "platform/Clock.h"
#include "platform/SafeRemove.h"
#include "platform/WorkPool.h"

#include <algorithm>

namespace vessa {

// What a finished delete hands back to the main thread.
struct CleanupViewModel::DeleteRun {
    std::shared_ptr<const std::vector<CleanupGroup>> listed;  // the list when the delete was confirmed
    quint64 listRevision = 0;          // of the list then
    DeletionPlanning::Tally tally;
    std::vector<CleanupGroup> remaining;  // listed, without what was deleted
    std::shared_ptr<const ListIndex> remainingIndex;  // of remaining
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
    snapshot.freedBytes = figures.freedBytes;
    return snapshot;
}

namespace {

// Counts the confirmed items a delete has tried (an entry with the items that go with it) and
// tells the count when it reaches the next hundredth of the total, so that a delete of many
// small items sends the main thread a hundred updates, not one per item.
class ProgressCounter {
public:
    using Progress = CleanupViewModel::DeletionProgress;

    ProgressCounter(const DeletionPlanning::Plan& plan, std::function<void(Progress)> tell) : tell_(std::move(tell))
    {
        for (const DeletionPlanning::Entry& entry : plan.entries) {
            const qint64 weight = 1 + entry.confirmedRiders;
            weights_.insert(entry.item.id, weight);
            total_ += weight;
        }
        if (total_ > 0) tell_({0, total_});
    }

    void tried(const ScannableItem& item)
    {
        const auto found = weights_.constFind(item.id);
        if (found == weights_.constEnd()) return;
        done_ = std::min(total_, done_ + *found);
        weights_.erase(found);
        const qint64 step = done_ * 100 / total_;
        if (step == told_) return;
        told_ = step;
        tell_({done_, total_});
    }

private:
    std::function<void(Progress)> tell_;
    QHash<FileUrl, qint64> weights_;
    qint64 total_ = 0;
    qint64 done_ = 0;
    qint64 told_ = 0;
};

// The selected ids (within restrictedTo, when given) of the items the list shows: the items of
// a group that is not shown are never deleted.
QSet<FileUrl> shownAmong(const std::vector<CleanupGroup>& groups, const QSet<FileUrl>& selected,
                         const std::optional<QSet<FileUrl>>& restrictedTo)
{
    QSet<FileUrl> shown;
    for (const CleanupGroup& group : groups) {
        if (!Presentation::holdsBytes(group)) continue;
        for (const ScannableItem& item : group.items) {
            if (selected.contains(item.id) && (!restrictedTo || restrictedTo->contains(item.id))) shown.insert(item.id);
        }
    }
    return shown;
}

}  // namespace

QString CleanupViewModel::deletionStatusText() const
{
    if (!deletionProgress_) return Localization::text(QStringLiteral("action.deleting"));
    // The total comes first so that one item takes the singular form.
    return Localization::formatted(QStringLiteral("action.deletingProgress %1$lld %2$lld"),
                                   {deletionProgress_->total, deletionProgress_->done},
                                   QString::number(deletionProgress_->done) + QStringLiteral(" / ") +
                                       QString::number(deletionProgress_->total));
}

void CleanupViewModel::setDeletionProgress(std::optional<DeletionProgress> value)
{
    assign(deletionProgress_, std::move(value), &CleanupViewModel::deletionProgressChanged);
}

bool CleanupViewModel::deleteSelected(std::optional<QSet<FileUrl>> restrictedTo)
{
    cancelAIWork();
    if (phase_.isBusy()) return false;
    setPhase(CleanupPhase::cleaning());

    // What is deleted is fixed here: the list and the confirmed ids as they are now. The
    // selection is handed over shared; the worker narrows it to what the list shows.
    QSet<FileUrl> selected = selectedItemIDs_.ids();
    auto run = std::make_shared<DeleteRun>();
    // Shared, not copied: the model copies the list before it changes it in place.
    run->listed = list_;
    run->listRevision = listRevision_;

    Poster post = queuedPoster(this);
    const auto applyBatch = [this](const QList<FileUrl>& leaving) { removeDeletedFromSelection(leaving); };
    const auto applyProgress = [this](DeletionProgress progress) { setDeletionProgress(progress); };
    const auto finish = [this, run] { finishCleanup(run); };
    deleteQueue_.async([run, selected = std::move(selected), restrictedTo = std::move(restrictedTo),
                        executor = executor_, post, applyBatch, applyProgress, finish,
                        stop = deleteStop_.source.get_token()]() mutable {
        const QSet<FileUrl> confirmed = shownAmong(*run->listed, selected, restrictedTo);
        // Let go of the selection before the first batch: the main thread then removes the
        // deleted ids from its own set instead of copying it.
        selected = {};
        restrictedTo.reset();
        // Items go at the paths they were listed at; a link is looked at only to tell what it
        // holds from what merely lies below it, never followed.
        const DeletionPlanning::Plan plan =
            DeletionPlanning::plan(*run->listed, confirmed, std::nullopt, &SafeRemove::isLink);
        ProgressCounter progress(plan, [&](DeletionProgress now) { post([applyProgress, now] { applyProgress(now); }); });
        std::vector<ScannableItem> items;
        items.reserve(plan.entries.size());
        for (const DeletionPlanning::Entry& entry : plan.entries) items.push_back(entry.item);
        DeletionPipeline pipeline(executor, std::move(items), stop, WorkPool::shared());
        const auto deleteItem = [&](const ScannableItem& item) {
            // Tried is tried, failed or not: the count tells how far the delete is.
            struct Count {
                ProgressCounter& progress;
                const ScannableItem& item;
                ~Count() { progress.tried(item); }
            } count{progress, item};
            return pipeline.deleteItem(item);
        };
        const bool completed = DeletionPlanning::execute(
            plan, deleteItem, stop, run->tally,
            [&](QList<FileUrl> leaving) { post([applyBatch, leaving = std::move(leaving)] { applyBatch(leaving); }); });
        // A model that went away lets the running item finish and starts no other.
        if (!completed) return;
        run->remaining = DeletionPlanning::remainingGroups(*run->listed, run->tally.leftIDs, run->tally.remeasured);
        run->remainingIndex = std::make_shared<const ListIndex>(run->remaining);
        run->listed.reset();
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

std::shared_ptr<const std::vector<ResolvedEnrichment>> CleanupViewModel::carriedRatings(
    const std::vector<std::pair<QString, std::size_t>>& shapeBefore, const std::vector<ResolvedEnrichment>& before) const
{
    const Presentation::Inputs inputs = presentationInputs();
    std::vector<ResolvedEnrichment> ratings;
    ratings.reserve(groups().size());
    std::size_t old = 0;
    for (const CleanupGroup& group : groups()) {
        // What is left keeps the groups' order; a group seen before with as many items holds the same.
        while (old < shapeBefore.size() && shapeBefore[old].first != group.id) ++old;
        const bool whole = old < shapeBefore.size() && shapeBefore[old].second == group.items.size();
        ratings.push_back(whole ? before[old] : Presentation::groupRating(group, inputs));
        if (old < shapeBefore.size()) ++old;
    }
    return std::make_shared<const std::vector<ResolvedEnrichment>>(std::move(ratings));
}

void CleanupViewModel::finishCleanup(const std::shared_ptr<DeleteRun>& run)
{
    setDeletionProgress(std::nullopt);
    // Nothing changes the list while a delete runs; should it have, it is worked out anew.
    const bool listAsConfirmed = listRevision_ == run->listRevision;
    std::vector<CleanupGroup> remaining =
        listAsConfirmed ? std::move(run->remaining)
                        : DeletionPlanning::remainingGroups(groups(), run->tally.leftIDs, run->tally.remeasured);
    // A delete only takes items away, so a group left with all its items keeps its rating: rating
    // every item of a large list again would take longer than a frame.
    std::vector<std::pair<QString, std::size_t>> shapeBefore;
    shapeBefore.reserve(groups().size());
    for (const CleanupGroup& group : groups()) shapeBefore.emplace_back(group.id, group.items.size());
    const auto ratingsBefore = groupRatings_;
    auto gone = replaceList(std::move(remaining));
    if (gone && ratingsBefore && ratingsBefore->size() == shapeBefore.size()) {
        groupRatings_ = carriedRatings(shapeBefore, *ratingsBefore);
    }
    // The list that goes is freed off the main thread, with the old list's index and sections.
    releaseAside(std::move(gone));
    // The index of what is left was worked out on the worker too.
    if (listAsConfirmed && !listIndex_) listIndex_ = std::move(run->remainingIndex);
    // The found total follows what is left, as after every other change of the list.
    setFoundTotalBytes(totalBytes());
    // So does the indexed figure once a scan showed one: from a delete on it counts what is still
    // listed, each place and each hard-linked file once, as after a review pass. (A full scan
    // indexed the whole list, so nothing else changes; an incremental one indexed what it
    // scanned again.) With nothing indexed since the start, nothing is shown still.
    if (indexedBytes_ >= 1) setIndexedBytes(foundTotalBytes_);
    // What is gone is no longer there to be offered for review. With nothing to offer, the set
    // of what went (every deleted path) is not built.
    if (!pendingReviewCandidates_.empty()) {
        QList<FileUrl> gone = run->tally.deletedPaths;
        gone.append(run->tally.leftIDs);
        auto candidates = DeletionPlanning::remainingCandidates(pendingReviewCandidates_, gone);
        if (candidates.size() != pendingReviewCandidates_.size()) setPendingReviewCandidates(std::move(candidates));
    }
    const DeletionPlanning::Conclusion conclusion = DeletionPlanning::conclude(run->tally);
    if (conclusion.recordsCleanup) {
        setLastCleanupDate(services_.clock->now());
        setLastCleanupFreedBytes(run->tally.freedBytes);
    }
    if (conclusion.savesList) persistScanCache();
    if (conclusion.errorDetail) {
        setPhase(CleanupPhase::error(*conclusion.errorDetail));
        setCleanupMessage(conclusion.message);
    } else {
        setCleanupMessage(conclusion.message);
        setPhase(CleanupPhase::idle());
    }
}

}  // namespace vessa
