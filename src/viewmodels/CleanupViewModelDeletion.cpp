// Deletion: the confirmed items go one at a time on the delete worker; their outcomes come
// back to the main thread in batches.
#include "viewmodels/CleanupViewModel.h"

#include "engine/CleanupExecuting.h"
#include "engine/GroupConsolidation.h"
#include "platform/Clock.h"

#include <chrono>
#include <exception>

namespace vessa {

namespace {

// Outcomes travel back together so that the list's figures are worked out once per batch: at
// most this many, and no later than this after the first of them.
constexpr std::size_t outcomeBatchSize = 256;
constexpr auto outcomeBatchDelay = std::chrono::milliseconds(8);

}  // namespace

// One accepted delete: its plan, fixed before the first item goes, and what it did so far.
struct CleanupViewModel::DeleteRun {
    DeletionPlanning::Plan plan;
    DeletionPlanning::Tally tally;
};

CleanupViewModel::SelectionSnapshot CleanupViewModel::selectionSnapshot() const
{
    SelectionSnapshot snapshot;
    for (const CleanupGroup& group : groups_) {
        bool groupSelected = false;
        for (const ScannableItem& item : group.items) {
            if (!selectedItemIDs_.contains(item.id)) continue;
            groupSelected = true;
            snapshot.ids.insert(item.id);
        }
        if (groupSelected) ++snapshot.groupCount;
    }
    snapshot.itemCount = snapshot.ids.size();
    snapshot.bytes = GroupConsolidation::selectedBytes(groups_, selectedItemIDs_);
    return snapshot;
}

bool CleanupViewModel::deleteSelected(std::optional<QSet<FileUrl>> restrictedTo)
{
    cancelAIWork();
    if (phase_.isBusy()) return false;
    setPhase(CleanupPhase::cleaning());

    auto run = std::make_shared<DeleteRun>();
    run->plan = DeletionPlanning::plan(groups_, selectedItemIDs_, restrictedTo);

    std::vector<ScannableItem> items;
    items.reserve(run->plan.entries.size());
    for (const auto& entry : run->plan.entries) items.push_back(entry.item);
    Poster post = queuedPoster(this);
    deleteQueue_.async([items = std::move(items), executor = executor_, post, stop = deleteStop_.source.get_token(),
                        apply = [this, run](std::vector<DeletionPlanning::Outcome> outcomes) {
                            applyDeleteOutcomes(run, std::move(outcomes));
                        },
                        finish = [this, run] { finishCleanup(run); }] {
        std::vector<DeletionPlanning::Outcome> batch;
        auto batchStarted = std::chrono::steady_clock::now();
        const auto flush = [&] {
            if (batch.empty()) return;
            post([apply, outcomes = std::exchange(batch, {})]() mutable { apply(std::move(outcomes)); });
        };
        for (qsizetype index = 0; index < qsizetype(items.size()); ++index) {
            // A model that went away lets the running item finish and starts no other.
            if (stop.stop_requested()) return;
            DeletionPlanning::Outcome outcome{index, std::nullopt};
            try {
                executor->deleteItem(items[size_t(index)]);
            } catch (const std::exception& error) {
                outcome.failure = QString::fromUtf8(error.what());
            } catch (...) {
                outcome.failure = QStringLiteral("unknown error");
            }
            if (batch.empty()) batchStarted = std::chrono::steady_clock::now();
            batch.push_back(std::move(outcome));
            if (batch.size() >= outcomeBatchSize || std::chrono::steady_clock::now() - batchStarted >= outcomeBatchDelay)
                flush();
        }
        flush();
        post(finish);
    });
    return true;
}

void CleanupViewModel::applyDeleteOutcomes(const std::shared_ptr<DeleteRun>& run,
                                           std::vector<DeletionPlanning::Outcome> outcomes)
{
    QSet<FileUrl> selected = selectedItemIDs_;
    QSet<FileUrl> overridden = userOverriddenIDs_;
    for (const auto& outcome : outcomes) {
        for (const FileUrl& id : DeletionPlanning::record(run->plan, outcome, run->tally)) {
            selected.remove(id);
            overridden.remove(id);
        }
    }
    setSelectedItemIDs(std::move(selected));
    setUserOverriddenIDs(std::move(overridden));
}

void CleanupViewModel::finishCleanup(const std::shared_ptr<DeleteRun>& run)
{
    setGroups(DeletionPlanning::remainingGroups(groups_, run->tally.deletedPaths));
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
