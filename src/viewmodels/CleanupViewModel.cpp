/*
 * Builds the cleanup screen's model and brings back its last list. The constructor fills in
 * defaults for the language model and locations. It creates the enrichment and review services,
 * and hooks up the caches that depend on enrichments. startRestore reads the scan cache and the
 * enrichment file on restoreQueue_, and finishRestore applies them in one main-thread step. A list
 * set meanwhile (restoreSuperseded_) or enrichments written meanwhile win over what was read.
 * Changes to the list go through replaceList or writableList followed by listChanged, so the
 * derived index, sections and ratings are dropped together with the list they came from.
 */
#include "viewmodels/CleanupViewModel.h"

#include "ai/EnrichmentStore.h"
#include "engine/CleanupExecuting.h"
#include "engine/DiskVolumeReading.h"
#include "engine/GroupConsolidation.h"
#include "engine/NotificationDelivering.h"
#include "model/DemotedPathsStore.h"
#include "model/DisplayName.h"
#include "model/Environment.h"
#include "model/ScanCacheStore.h"
#include "platform/Clock.h"
#include "platform/LanguageModel.h"
#include "platform/Locations.h"
#include "platform/MemoryPolicy.h"
#include "platform/UnavailableLanguageModel.h"
#include "platform/UserDefaults.h"
#include "viewmodels/EnrichmentCacheClearNotice.h"
#include "viewmodels/Selection.h"

#include <atomic>
#include <utility>

namespace vessa {

namespace {

// Handed to the review service at construction as its batch limit and its latency budget (30'000
// ms is 30 seconds).
constexpr qint64 reviewMaxBatches = 3;
constexpr std::chrono::milliseconds reviewLatencyBudget{30'000};

// A pass may start only outside a development host and while the model answers.
std::function<bool()> modelAvailabilityTest(std::shared_ptr<LanguageModel> model)
{
    // The model is captured by value, so the gate keeps it alive. Availability is asked on each
    // call, so a model that becomes available later lets a pass start then.
    return [model = std::move(model)] {
        return !isRunningForPreviewsOrTests() && model->availability() == LanguageModelAvailability::available;
    };
}

}  // namespace

CleanupViewModel::CleanupViewModel(std::shared_ptr<CleanupExecuting> executor,
                                   std::shared_ptr<ScanCacheStore> scanCacheStore,
                                   std::shared_ptr<EnrichmentStore> enrichmentStore,
                                   std::shared_ptr<DemotedPathsStore> demotedPathsStore,
                                   std::shared_ptr<NotificationDelivering> notificationService, Services services,
                                   QObject* parent)
    : QObject(parent),
      enrichmentStore_(std::move(enrichmentStore)),
      scanCacheStore_(std::move(scanCacheStore)),
      demotedPathsStore_(std::move(demotedPathsStore)),
      notificationService_(std::move(notificationService)),
      executor_(std::move(executor)),
      services_(std::move(services))
{
    // Q_ASSERT is compiled out in release builds, so these non-null collaborators are
    // preconditions the caller must keep.
    Q_ASSERT(executor_ && scanCacheStore_ && enrichmentStore_ && demotedPathsStore_ && notificationService_);
    Q_ASSERT(services_.clock && services_.timers && services_.userDefaults && services_.volumeReader);

    // Filled before the services are built, since both take this pointer and the default gates
    // below dereference it.
    if (!services_.languageModel) services_.languageModel = std::make_shared<UnavailableLanguageModel>();
    // Without given locations, they are built from the home places and an empty Environment.
    // labelPlaces_ is derived from them next, so this must come first.
    if (!services_.locations)
        services_.locations = std::make_shared<const Locations>(services_.places, Locations::Environment{});
    labelPlaces_ = DisplayName::labelPlaces(*services_.locations);
    // Both services report through queuedPoster(this), the same poster the restore uses, which
    // drops calls once the model is gone.
    enricher_ = std::make_shared<CleanupEnrichmentService>(queuedPoster(this), services_.languageModel, services_.clock,
                                                           services_.timers);
    reviewer_ = std::make_shared<CleanupReviewService>(queuedPoster(this), reviewMaxBatches, reviewLatencyBudget,
                                                       services_.languageModel, services_.clock, services_.timers);
    // An injected gate wins; otherwise each pass gets its own copy of the default test over the
    // same model.
    isEnrichmentAvailable_ = services_.isEnrichmentAvailable ? services_.isEnrichmentAvailable
                                                             : modelAvailabilityTest(services_.languageModel);
    isReviewAvailable_ =
        services_.isReviewAvailable ? services_.isReviewAvailable : modelAvailabilityTest(services_.languageModel);

    // Names shown in the list may come from the enrichments.
    connect(enrichmentStore_.get(), &EnrichmentStore::entriesChanged, this, [this] {
        // Both caches are derived from the enrichments, so any store change drops them; each is
        // worked out again on its next read.
        sections_.reset();
        groupRatings_.reset();
    });
    // Made before any view's connection, so that the ratings are dropped before a view reads them.
    connect(this, &CleanupViewModel::analyzingKeysChanged, this, [this] { groupRatings_.reset(); });
    connect(this, &CleanupViewModel::aiDiscoveredURLsChanged, this, [this] { groupRatings_.reset(); });

    // Queued: the store is cleared on this model's thread, and never after the model is gone.
    connect(
        &EnrichmentCacheClearNotice::instance(), &EnrichmentCacheClearNotice::shouldClear, this,
        [this] { handleEnrichmentCacheShouldClear(); }, Qt::QueuedConnection);

    // In previews and tests the model starts empty: demoted paths are kept, nothing is read, and
    // isRestoring stays false.
    if (isRunningForPreviewsOrTests()) return;

    // Demoted paths do not carry over into a new model: the store is emptied before anything is
    // restored.
    demotedPathsStore_->clear();
    startRestore();
}

CleanupViewModel::~CleanupViewModel()
{
    // Blocks until the scan-cache writes already queued have landed, so a save asked for just
    // before teardown is not lost.
    waitForScanCacheWrites();
}

// What the restore worked out off the main thread.
struct CleanupViewModel::Restored {
    // Empty when the store has no snapshot; then index, ratings and selection stay empty and only
    // the entries are applied.
    std::optional<ScanCacheSnapshot> snapshot;
    qint64 foundTotalBytes = 0;
    EnrichmentEntries entries;  // the file's, with the restored items seeded
    QSet<FileUrl> selection;    // the default selection of the restored list
    std::shared_ptr<const ListIndex> index;  // of the restored list
    // Its groups' ratings over entries, with nothing analysed and nothing discovered.
    std::shared_ptr<const std::vector<ResolvedEnrichment>> ratings;
};

void CleanupViewModel::startRestore()
{
    // Set before the worker starts, so a list set or a scan asked for from now on counts as
    // arriving during the restore.
    isRestoring_ = true;
    // The file is read on the worker; a write still on its way lands first.
    enrichmentStore_->waitForPendingWrites();
    // Lives only until finishRestore. Any entriesChanged before then means the store now holds
    // entries newer than the file's, and those are kept.
    restoreEnrichmentWatch_ = connect(enrichmentStore_.get(), &EnrichmentStore::entriesChanged, this,
                                      [this] { enrichmentsWrittenDuringRestore_ = true; });
    // Everything the worker needs is captured up front. The clock is read here, on the main
    // thread, so seeding uses the moment the restore began.
    restoreQueue_.async([post = queuedPoster(this), store = scanCacheStore_, fileURL = enrichmentStore_->fileURL(),
                         modelVersion = enrichmentStore_->modelVersion(), now = enrichmentStore_->clock()->now(),
                         self = this] {
        auto restored = std::make_shared<Restored>();
        restored->snapshot = store->load();
        restored->entries = EnrichmentStore::readEntries(fileURL, modelVersion);
        if (restored->snapshot) {
            const std::vector<CleanupGroup>& groups = restored->snapshot->groups;
            restored->index = std::make_shared<const ListIndex>(groups);
            // The stored total may count a folder and an item inside it twice; the list decides.
            restored->foundTotalBytes = restored->index->distinctBytes();
            // Seeded before the default selection, which reads the seeded entries.
            EnrichmentStore::seedHeuristics(restored->entries, groups, now);
            const std::vector<FileUrl> ids = Selection::defaultSelection(groups, restored->entries);
            restored->selection = QSet<FileUrl>(ids.begin(), ids.end());
            // These ratings assume no key is being analysed and nothing was discovered. That is
            // why finishRestore keeps them only while both sets are still empty.
            const std::set<EnrichmentKey> noKeys;
            const QSet<FileUrl> noURLs;
            restored->ratings = std::make_shared<const std::vector<ResolvedEnrichment>>(
                Presentation::groupRatings(groups, Presentation::Inputs{restored->entries, noKeys, noURLs}));
        }
        // What the restore built and dropped (the file's records, the index's scaffolding) goes
        // back to the system before the list is shown.
        MemoryPolicy::returnFreedMemory();
        // The poster drops the call once the model is gone, so self is only used while alive.
        post([self, restored] { self->finishRestore(std::move(*restored)); });
    });
}

// One step on the main thread: the restored list, its totals, dates and selection, and the
// enrichment cache, as construction used to leave them.
void CleanupViewModel::finishRestore(Restored restored)
{
    // Disconnected before setEntries below, so the restore's own write is not recorded as one made
    // during the restore.
    disconnect(restoreEnrichmentWatch_);
    const bool keepStoredEnrichments = enrichmentsWrittenDuringRestore_;
    // For example, if a model pass saved enrichments while the file was being read, the file's
    // older entries are dropped, not applied.
    if (!keepStoredEnrichments) enrichmentStore_->setEntries(std::move(restored.entries));
    didLoadEnrichmentCache_ = true;
    // A list set during the restore wins. Then the snapshot's totals, dates, fingerprints and
    // selection are skipped too, and only the enrichment cache is applied.
    if (restored.snapshot && !restoreSuperseded_) {
        ScanCacheSnapshot& snapshot = *restored.snapshot;
        // The index comes with the list, so the first readers find it worked out.
        if (groups() != snapshot.groups) {
            list_ = std::make_shared<std::vector<CleanupGroup>>(std::move(snapshot.groups));
            // listChanged drops the index and ratings, so the restored ones must be set after it.
            listChanged();
            listIndex_ = std::move(restored.index);
            // Worked out over the file's enrichments: valid only while the store holds those.
            if (!keepStoredEnrichments && analyzingKeys_.empty() && aiDiscoveredURLs_.isEmpty()) {
                groupRatings_ = std::move(restored.ratings);
            }
            emit groupsChanged();
        }
        // The total comes from the index, even when the list was already equal.
        setFoundTotalBytes(restored.foundTotalBytes);
        setLastScanDate(snapshot.scanDate);
        setLastCleanupDate(snapshot.lastCleanupDate);
        setLastCleanupFreedBytes(snapshot.lastCleanupFreedBytes);
        cachedProbeFingerprints_ = std::move(snapshot.probeFingerprints);
        setDidHydrateFromScanCache(true);
        if (keepStoredEnrichments) {
            // Worked out again over what the store holds now.
            enrichmentStore_->seedHeuristics(groups());
            // The worker's selection was made over the file's entries, which lost out, so it is
            // decided again over the store's.
            applyDefaultSelection();
        } else {
            // The worker's selection replaces the current one whole, and earlier hand overrides
            // are cleared along with it.
            selectedItemIDs_ = std::move(restored.selection);
            emit selectedItemIDsChanged();
            clearUserOverriddenIDs();
        }
    }
    isRestoring_ = false;
    emit isRestoringChanged();
    // std::exchange empties pendingScan_ before startScan runs. Example: startFirstScan during the
    // restore leaves incremental empty. A restored snapshot then set didHydrateFromScanCache_ to
    // true, so the scan runs incremental; with no snapshot it runs full.
    if (auto pending = std::exchange(pendingScan_, std::nullopt)) {
        startScan(pending->incremental.value_or(didHydrateFromScanCache_), std::move(pending->onEnded));
    }
}

void CleanupViewModel::handleEnrichmentCacheShouldClear()
{
    // Runs on this object's thread through the queued connection made in the constructor.
    enrichmentStore_->clear();
}

// ---- Plain assignments ---------------------------------------------------------------------

void CleanupViewModel::setGroups(std::vector<CleanupGroup> value)
{
    // The returned old list is dropped here, so it is freed now unless a worker still holds it.
    replaceList(std::move(value));
}

std::shared_ptr<const std::vector<CleanupGroup>> CleanupViewModel::replaceList(std::vector<CleanupGroup> value,
                                                                               std::shared_ptr<const ListIndex> index)
{
    // Even an equal list marks the restore superseded: what is set while restoring wins, changed
    // or not.
    if (isRestoring_) restoreSuperseded_ = true;
    // A null return tells the caller nothing changed and no signal fired.
    if (groups() == value) return {};
    std::shared_ptr<const std::vector<CleanupGroup>> old =
        std::exchange(list_, std::make_shared<std::vector<CleanupGroup>>(std::move(value)));
    // listChanged clears listIndex_, so a given index is stored only after it.
    listChanged();
    // Worked out with the list, so that the first readers find them.
    if (index) listIndex_ = std::move(index);
    emit groupsChanged();
    return old;
}

std::vector<CleanupGroup>& CleanupViewModel::writableList()
{
    // Only the main thread hands the list out, so a count of one means no worker can still read
    // it; the fence orders that worker's last reads before the writes that follow. Our own
    // sections read it too, and are stale from here on.
    sections_.reset();
    // Copy-on-write: when sharedGroups has handed the list out and a holder remains, the list is
    // copied, and that holder keeps reading the version it took.
    if (list_.use_count() == 1) {
        std::atomic_thread_fence(std::memory_order_acquire);
    } else {
        list_ = std::make_shared<std::vector<CleanupGroup>>(*list_);
    }
    return *list_;
}

void CleanupViewModel::setFoundTotalBytes(qint64 value)
{
    assign(foundTotalBytes_, value, &CleanupViewModel::foundTotalBytesChanged);
}

void CleanupViewModel::setIndexedBytes(qint64 value)
{
    assign(indexedBytes_, value, &CleanupViewModel::indexedBytesChanged);
}

void CleanupViewModel::setSearchText(QString value)
{
    // An equal text leaves sections_ in place and fires nothing.
    if (searchText_ == value) return;
    searchText_ = std::move(value);
    // Sections depend on the search, so a new text drops them.
    sections_.reset();
    emit searchTextChanged();
}

void CleanupViewModel::setPhase(CleanupPhase value)
{
    assign(phase_, std::move(value), &CleanupViewModel::phaseChanged);
}

void CleanupViewModel::setLastScanDate(std::optional<QDateTime> value)
{
    assign(lastScanDate_, std::move(value), &CleanupViewModel::lastScanDateChanged);
}

void CleanupViewModel::setLastCleanupDate(std::optional<QDateTime> value)
{
    assign(lastCleanupDate_, std::move(value), &CleanupViewModel::lastCleanupDateChanged);
}

void CleanupViewModel::setLastCleanupFreedBytes(std::optional<qint64> value)
{
    assign(lastCleanupFreedBytes_, value, &CleanupViewModel::lastCleanupFreedBytesChanged);
}

void CleanupViewModel::setCleanupMessage(std::optional<QString> value)
{
    assign(cleanupMessage_, std::move(value), &CleanupViewModel::cleanupMessageChanged);
}

void CleanupViewModel::setScanPhase(ScanPhase value)
{
    assign(scanPhase_, value, &CleanupViewModel::scanPhaseChanged);
}

void CleanupViewModel::setScanProgress(std::optional<ScanProgress> value)
{
    scanProgress_ = std::move(value);
    emit scanProgressChanged();
}

void CleanupViewModel::setScanWasPartial(bool value)
{
    assign(scanWasPartial_, value, &CleanupViewModel::scanWasPartialChanged);
}

void CleanupViewModel::setSkippedNameCount(qint64 value)
{
    assign(skippedNameCount_, value, &CleanupViewModel::skippedNameCountChanged);
}

void CleanupViewModel::setReviewMessage(std::optional<QString> value)
{
    assign(reviewMessage_, std::move(value), &CleanupViewModel::reviewMessageChanged);
}

void CleanupViewModel::setAIDiscoveredURLs(QSet<FileUrl> value)
{
    assign(aiDiscoveredURLs_, std::move(value), &CleanupViewModel::aiDiscoveredURLsChanged);
}

void CleanupViewModel::setAnalyzingKeys(std::set<EnrichmentKey> value)
{
    assign(analyzingKeys_, std::move(value), &CleanupViewModel::analyzingKeysChanged);
}

void CleanupViewModel::setSelectedItemIDs(QSet<FileUrl> value)
{
    if (selectedItemIDs_ == value) return;
    selectedItemIDs_ = std::move(value);
    emit selectedItemIDsChanged();
}

void CleanupViewModel::setUserOverriddenIDs(QSet<FileUrl> value)
{
    assign(userOverriddenIDs_, std::move(value), &CleanupViewModel::userOverriddenIDsChanged);
}

void CleanupViewModel::setDidHydrateFromScanCache(bool value)
{
    assign(didHydrateFromScanCache_, value, &CleanupViewModel::didHydrateFromScanCacheChanged);
}

void CleanupViewModel::setScrollToLargestGroupTrigger(std::optional<QUuid> value)
{
    assign(scrollToLargestGroupTrigger_, value, &CleanupViewModel::scrollToLargestGroupTriggerChanged);
}

void CleanupViewModel::setScrollToLargestGroupPending(bool value)
{
    assign(scrollToLargestGroupPending_, value, &CleanupViewModel::scrollToLargestGroupPendingChanged);
}

void CleanupViewModel::setPendingConsultantCategoryID(std::optional<QString> value)
{
    assign(pendingConsultantCategoryID_, std::move(value), &CleanupViewModel::pendingConsultantCategoryIDChanged);
}

void CleanupViewModel::setScrollToConsultantCategoryTrigger(std::optional<QUuid> value)
{
    assign(scrollToConsultantCategoryTrigger_, value, &CleanupViewModel::scrollToConsultantCategoryTriggerChanged);
}

void CleanupViewModel::setScrollToConsultantCategoryPending(bool value)
{
    assign(scrollToConsultantCategoryPending_, value, &CleanupViewModel::scrollToConsultantCategoryPendingChanged);
}

void CleanupViewModel::requestScrollToConsultantCategory(const QString& categoryID)
{
    // The trigger is set last and is always fresh. A view watching it fires even when the same
    // category is asked for twice in a row, and it finds the id and the pending flag already set.
    setPendingConsultantCategoryID(categoryID);
    setScrollToConsultantCategoryPending(true);
    setScrollToConsultantCategoryTrigger(QUuid::createUuid());
}

void CleanupViewModel::setIsEnriching(bool value)
{
    assign(isEnriching_, value, &CleanupViewModel::isEnrichingChanged);
}

void CleanupViewModel::setEnricher(std::shared_ptr<CleanupEnriching> value)
{
    enricher_ = std::move(value);
    emit enricherChanged();
}

void CleanupViewModel::setIsEnrichmentAvailable(std::function<bool()> value)
{
    isEnrichmentAvailable_ = std::move(value);
    emit isEnrichmentAvailableChanged();
}

void CleanupViewModel::setIsReviewing(bool value)
{
    assign(isReviewing_, value, &CleanupViewModel::isReviewingChanged);
}

void CleanupViewModel::setPendingReviewCandidates(std::vector<ScanReviewCandidate> value)
{
    pendingReviewCandidates_ = std::move(value);
    emit pendingReviewCandidatesChanged();
}

void CleanupViewModel::setReviewer(std::shared_ptr<CleanupReviewing> value)
{
    reviewer_ = std::move(value);
    emit reviewerChanged();
}

void CleanupViewModel::setIsReviewAvailable(std::function<bool()> value)
{
    isReviewAvailable_ = std::move(value);
    emit isReviewAvailableChanged();
}

// ---- Changes in place ----------------------------------------------------------------------

void CleanupViewModel::replaceGroup(std::size_t index, CleanupGroup group)
{
    // In debug builds an out-of-range index is a caller error; release builds reach the check
    // below and ignore the call.
    Q_ASSERT(index < groups().size());
    if (index >= groups().size()) return;
    // Changing one group while restoring also makes the current list win over the restored one.
    if (isRestoring_) restoreSuperseded_ = true;
    // writableList copies the list first when another holder still has it; listChanged then bumps
    // the revision and drops the derived caches.
    writableList()[index] = std::move(group);
    listChanged();
    emit groupsChanged();
}

void CleanupViewModel::appendGroup(CleanupGroup group)
{
    if (isRestoring_) restoreSuperseded_ = true;
    writableList().push_back(std::move(group));
    listChanged();
    emit groupsChanged();
}

void CleanupViewModel::appendReviewCandidates(const std::vector<ScanReviewCandidate>& candidates)
{
    // Appended as given: a candidate passed twice is kept twice.
    pendingReviewCandidates_.insert(pendingReviewCandidates_.end(), candidates.begin(), candidates.end());
    emit pendingReviewCandidatesChanged();
}

void CleanupViewModel::insertSelectedItemID(const FileUrl& id)
{
    selectedItemIDs_.insert(id);
    emit selectedItemIDsChanged();
}

void CleanupViewModel::removeSelectedItemID(const FileUrl& id)
{
    selectedItemIDs_.remove(id);
    emit selectedItemIDsChanged();
}

void CleanupViewModel::clearSelectedItemIDs()
{
    selectedItemIDs_.clear();
    emit selectedItemIDsChanged();
}

void CleanupViewModel::insertUserOverriddenID(const FileUrl& id)
{
    userOverriddenIDs_.insert(id);
    emit userOverriddenIDsChanged();
}

void CleanupViewModel::removeUserOverriddenID(const FileUrl& id)
{
    userOverriddenIDs_.remove(id);
    emit userOverriddenIDsChanged();
}

void CleanupViewModel::clearUserOverriddenIDs()
{
    userOverriddenIDs_.clear();
    emit userOverriddenIDsChanged();
}

void CleanupViewModel::insertAnalyzingKey(const EnrichmentKey& key)
{
    analyzingKeys_.insert(key);
    emit analyzingKeysChanged();
}

void CleanupViewModel::removeAnalyzingKey(const EnrichmentKey& key)
{
    analyzingKeys_.erase(key);
    emit analyzingKeysChanged();
}

void CleanupViewModel::clearAnalyzingKeys()
{
    // Every cancel clears: only a real change makes the screen redraw its list.
    if (analyzingKeys_.empty()) return;
    analyzingKeys_.clear();
    emit analyzingKeysChanged();
}

void CleanupViewModel::insertAIDiscoveredURL(const FileUrl& url)
{
    aiDiscoveredURLs_.insert(url);
    emit aiDiscoveredURLsChanged();
}

void CleanupViewModel::removeAIDiscoveredURL(const FileUrl& url)
{
    aiDiscoveredURLs_.remove(url);
    emit aiDiscoveredURLsChanged();
}

void CleanupViewModel::clearAIDiscoveredURLs()
{
    aiDiscoveredURLs_.clear();
    emit aiDiscoveredURLsChanged();
}

}  // namespace vessa
