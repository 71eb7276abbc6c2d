// The two model passes after a scan: the enrichment of unexplained items and the review that
// moves items into groups.
#include "viewmodels/CleanupViewModel.h"

#include "ai/EnrichmentPolicy.h"
#include "ai/EnrichmentStore.h"
#include "model/LocalizedStrings.h"
#include "model/LocalizedTitles.h"
#include "platform/Clock.h"

#include <QPointer>

namespace vessa {

namespace {

// The pause after the last enrichment patch before the store's own debounced save starts.
constexpr std::chrono::milliseconds enrichmentSaveDelay{800};

}  // namespace

// A key needs the model when the store has no entry for it, or has one from another source such as
// a heuristic seed. Only an entry the model wrote counts as answered.
bool CleanupViewModel::needsModelEnrichment(const EnrichmentKey& key) const
{
    const auto entry = enrichmentStore_->enrichment(key);
    return !entry || entry->source != EnrichmentSource::model;
}

void CleanupViewModel::startEnrichment()
{
    // Any earlier pass is stopped first, together with its pending save timer, its analyzing keys
    // and any running review, so the callbacks of two passes never mix.
    cancelAIWork();
    // The availability check is an optional callable. When it is unset, enrichment counts as
    // unavailable.
    if (!isEnrichmentAvailable_ || !isEnrichmentAvailable_()) return;
    if (groups().empty()) return;
    std::set<EnrichmentKey> keys;
    // Only eligible keys that still lack a model answer are sent. The set keeps each key once,
    // even when several items share it.
    for (const EnrichmentKey& key : EnrichmentPolicy::eligibleKeys(groups())) {
        if (needsModelEnrichment(key)) keys.insert(key);
    }
    if (keys.empty()) return;

    // Each group is sent holding only its items whose key is pending, and a group with none is
    // left out. For example, a group of five items with two pending keys goes out holding those
    // two.
    std::vector<CleanupGroup> pending;
    for (const CleanupGroup& group : groups()) {
        std::vector<ScannableItem> items;
        for (const ScannableItem& item : group.items) {
            if (keys.contains(item.enrichmentKey)) items.push_back(item);
        }
        if (!items.empty()) pending.push_back(group.replacingItems(std::move(items)));
    }

    // The flags are set before the call, so a patch that arrives at once already finds its key
    // among the analyzing keys.
    setIsEnriching(true);
    setAnalyzingKeys(keys);
    // Neither callback comes after the handle is cancelled, so a replaced pass writes nothing.
    enrichmentHandle_ = enricher_->enrich(
        pending,
        [this](EnrichmentPatch patch) {
            // Each patch is handled as it arrives: it is stored, its key leaves the analyzing set,
            // the items under that key are reselected from the new entry, and a save is scheduled.
            enrichmentStore_->apply({{patch.key, patch.enrichment}});
            removeAnalyzingKey(patch.key);
            reselectEnrichedItems({patch.key});
            scheduleEnrichmentPersist();
        },
        [this] {
            setAnalyzingKeys({});
            setIsEnriching(false);
        });
}

void CleanupViewModel::scheduleEnrichmentPersist()
{
    // Cancelling the earlier timer turns a burst of patches into one save request, 800 ms after
    // the last of them.
    if (persistTimer_) persistTimer_->cancel();
    // The QPointer becomes null once the model is destroyed, so a timer that fires late does
    // nothing.
    QPointer<CleanupViewModel> self(this);
    persistTimer_ = services_.timers->after(enrichmentSaveDelay, [self] {
        if (self) self->enrichmentStore_->schedulePersist();
    });
}

void CleanupViewModel::cancelAIWork()
{
    enrichmentHandle_.cancel();
    // The cancelled handle is replaced with an empty one, so a later cancel has nothing left to
    // stop.
    enrichmentHandle_ = StreamHandle();
    if (persistTimer_) persistTimer_->cancel();
    persistTimer_.reset();
    clearAnalyzingKeys();
    setIsEnriching(false);
    cancelReview();
}

void CleanupViewModel::cancelReview()
{
    reviewHandle_.cancel();
    reviewHandle_ = StreamHandle();
    setIsReviewing(false);
}

void CleanupViewModel::startReview()
{
    cancelReview();
    if (!isReviewAvailable_ || !isReviewAvailable_()) return;
    // Items a dedicated group already lists, holds or lies in are not offered for a move.
    const std::vector<ScanReviewCandidate> candidates =
        ReviewMoves::uncoveredCandidates(pendingReviewCandidates_, groups());
    // The review runs when there is anything to look at, either candidates or listed groups. It is
    // skipped only when both are empty.
    if (candidates.empty() && groups().empty()) return;
    setIsReviewing(true);
    // The whole answer comes at once: all patches are applied before the reviewing flag is
    // cleared.
    reviewHandle_ = reviewer_->review(groups(), candidates, [this](std::vector<ReviewPatch> patches) {
        applyReviewPatches(patches);
        setIsReviewing(false);
    });
}

void CleanupViewModel::applyReviewPatches(const std::vector<ReviewPatch>& patches)
{
    // applyPatches receives each key's stored safety, or none when the store has no entry for it.
    const auto stored = [this](const EnrichmentKey& key) -> std::optional<Safety> {
        if (auto entry = enrichmentStore_->enrichment(key)) return entry->safety;
        return std::nullopt;
    };
    ReviewMoves::Applied applied =
        ReviewMoves::applyPatches(groups(), patches, stored, LocalizedTitles::probeTitle, LocalizedTitles::probeReason);
    // When nothing moved, the groups, the selection and the message all stay as they were.
    if (applied.movedItems < 1) return;

    setGroups(std::move(applied.groups));
    for (const ReviewMoves::Move& move : applied.moves) {
        // A moved item is deselected and loses its user override, so the reselection below decides
        // its state afresh.
        removeSelectedItemID(move.item.url);
        removeUserOverriddenID(move.item.url);
        if (move.promoted) insertAIDiscoveredURL(move.item.url);
    }
    // The safeties are recorded before the reselection, because reselection reads the store's
    // entries.
    recordMovedSafeties(applied.moves);
    for (const ReviewMoves::Move& move : applied.moves) reselectReviewedItem(move.item, move.target);

    enrichmentStore_->seedHeuristics(groups());
    setReviewMessage(LocalizedStrings::reviewPromotedOnly(applied.movedItems));
    // The report rebuild and the totals come last, after every move and every store change.
    recomputeAfterReview();
}

// A moved item keeps at least the safety it had, also after a restart: the store holds it
// under the item's key and is saved.
void CleanupViewModel::recordMovedSafeties(const std::vector<ReviewMoves::Move>& moves)
{
    EnrichmentEntries entries = enrichmentStore_->entries();
    for (const ReviewMoves::Move& move : moves) {
        const auto existing = entries.find(move.item.enrichmentKey);
        if (existing != entries.end()) {
            // An existing entry keeps every field and only raises its safety, to the higher of the
            // stored value and the move's value.
            Enrichment raised = existing->second;
            raised.safety = maxSafety(raised.safety, move.safety);
            entries.insert_or_assign(move.item.enrichmentKey, std::move(raised));
            continue;
        }
        // Without an entry, one is made from the item's name and the target group's reason, marked
        // as heuristic, so a later enrichment pass still sends this key to the model.
        Enrichment enrichment;
        enrichment.friendlyName = move.item.name;
        enrichment.safety = move.safety;
        enrichment.reason = LocalizedTitles::probeReason(move.target.id);
        enrichment.source = EnrichmentSource::heuristic;
        enrichment.updatedAt = services_.clock->now();
        entries.insert_or_assign(move.item.enrichmentKey, std::move(enrichment));
    }
    // The edited copy replaces the entries in one call, and the save is then scheduled.
    enrichmentStore_->setEntries(std::move(entries));
    enrichmentStore_->schedulePersist();
}

void CleanupViewModel::recomputeAfterReview()
{
    // The moved groups are run through a report again, so their order and consolidation match a
    // finished scan's list. The found and indexed totals are then both set to the new total.
    ScanReport report = SignificanceEngine(services_.clock).makeReport(groups(), {});
    setGroups(std::move(report.groups));
    const qint64 total = totalBytes();
    setFoundTotalBytes(total);
    setIndexedBytes(total);
}

void CleanupViewModel::dismissReviewMessage()
{
    setReviewMessage(std::nullopt);
}

}  // namespace vessa
