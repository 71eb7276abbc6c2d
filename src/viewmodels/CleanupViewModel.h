#pragma once

#include "ai/CleanupEnrichmentService.h"
#include "ai/CleanupReviewService.h"
#include "ai/ReviewCandidates.h"
#include "engine/GroupConsolidation.h"
#include "engine/ScanEngine.h"
#include "model/CleanupGroup.h"
#include "model/Enrichment.h"
#include "model/NotificationPreferences.h"
#include "model/ScanCacheFile.h"
#include "model/ScanEvents.h"
#include "platform/HomePlaces.h"
#include "platform/SerialQueue.h"
#include "viewmodels/CleanupPhase.h"
#include "viewmodels/DeletionPlanning.h"
#include "viewmodels/ListIndex.h"
#include "viewmodels/Presentation.h"
#include "viewmodels/ReleaseAside.h"
#include "viewmodels/ReviewMoves.h"
#include "viewmodels/SelectionFigures.h"
#include "viewmodels/SelectionSet.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace vessa {

class CleanupExecuting;
class Clock;
class DemotedPathsStore;
class DiskVolumeReading;
class EnrichmentStore;
class LanguageModel;
class Locations;
class NotificationDelivering;
class ScanCacheStore;
class TimerHandle;
class Timers;
class UserDefaults;

// Everything the cleanup screen shows, and what the cleanup list does: scans, selection,
// presentation, deletion, the model passes, the scan-cache save and the alerts. Lives on the
// main thread; every observed value has a getter and a change signal that fires only when the
// value really changed (set insertions, removals and emptying always fire, and so do the
// values that have no equality).
class CleanupViewModel final : public QObject {
    Q_OBJECT

public:
    // What the model reaches outside its stores. The application builds the production
    // objects once and hands them in; tests hand in a manual clock, defaults kept in memory
    // and fakes.
    struct Services {
        HomePlaces places;  // the home folder scans and fingerprints work on
        // Where the places the probes name lie on this system (the XDG folders the application
        // read from its environment); null: their standard places under places.home.
        std::shared_ptr<const Locations> locations;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Timers> timers;
        std::shared_ptr<UserDefaults> userDefaults;  // preferences and the alerts' last-fired record
        std::shared_ptr<const DiskVolumeReading> volumeReader;
        std::shared_ptr<LanguageModel> languageModel;  // asked by both passes; none: no model
        // Gates of the two passes; empty: not a development host and the model available.
        std::function<bool()> isEnrichmentAvailable;
        std::function<bool()> isReviewAvailable;
        // Replaces the built-in scan engine when set.
        std::function<ScanEngine()> scanEngineFactory;
    };

    // Construction clears demoted-paths.json and, except in a development host, starts the
    // restore: scan-cache.json and the enrichment cache are read, and the restored list seeded
    // and selected, off the main thread; the results land in one step on the main thread
    // (isRestoring() then turns false). A list set while the restore runs wins over it.
    CleanupViewModel(std::shared_ptr<CleanupExecuting> executor, std::shared_ptr<ScanCacheStore> scanCacheStore,
                     std::shared_ptr<EnrichmentStore> enrichmentStore,
                     std::shared_ptr<DemotedPathsStore> demotedPathsStore,
                     std::shared_ptr<NotificationDelivering> notificationService, Services services,
                     QObject* parent = nullptr);
    // Scan-cache writes already asked for still land.
    ~CleanupViewModel() override;

    // ---- Observed state ------------------------------------------------------------------

    const std::vector<CleanupGroup>& groups() const { return *list_; }
    // The same list, shared with work on another thread; a holder lets it go when done, since
    // the list is copied before a change while it is held.
    std::shared_ptr<const std::vector<CleanupGroup>> sharedGroups() const { return list_; }
    qint64 foundTotalBytes() const { return foundTotalBytes_; }
    qint64 indexedBytes() const { return indexedBytes_; }
    const QString& searchText() const { return searchText_; }
    const CleanupPhase& phase() const { return phase_; }
    const std::optional<QDateTime>& lastScanDate() const { return lastScanDate_; }
    const std::optional<QDateTime>& lastCleanupDate() const { return lastCleanupDate_; }
    const std::optional<qint64>& lastCleanupFreedBytes() const { return lastCleanupFreedBytes_; }
    const std::optional<QString>& cleanupMessage() const { return cleanupMessage_; }
    // How far the running delete is, in confirmed items; nothing outside a delete and until
    // the delete has worked out what it removes.
    struct DeletionProgress {
        qint64 done = 0;
        qint64 total = 0;
        friend bool operator==(const DeletionProgress&, const DeletionProgress&) = default;
    };
    const std::optional<DeletionProgress>& deletionProgress() const { return deletionProgress_; }
    // The busy line of a running delete: "Deleting 120 of 458 items…", or "Deleting…" before
    // the count is known.
    QString deletionStatusText() const;
    ScanPhase scanPhase() const { return scanPhase_; }
    const std::optional<ScanProgress>& scanProgress() const { return scanProgress_; }
    bool scanWasPartial() const { return scanWasPartial_; }
    // How many files and folders the last finished scan left out because their names are not
    // valid text: they cannot be shown, so they cannot be confirmed or deleted.
    qint64 skippedNameCount() const { return skippedNameCount_; }
    const std::optional<QString>& reviewMessage() const { return reviewMessage_; }
    const QSet<FileUrl>& aiDiscoveredURLs() const { return aiDiscoveredURLs_; }
    const std::set<EnrichmentKey>& analyzingKeys() const { return analyzingKeys_; }
    const QSet<FileUrl>& selectedItemIDs() const { return selectedItemIDs_.ids(); }
    const QSet<FileUrl>& userOverriddenIDs() const { return userOverriddenIDs_; }
    bool didHydrateFromScanCache() const { return didHydrateFromScanCache_; }
    // True from construction until the restore's results are applied.
    bool isRestoring() const { return isRestoring_; }
    const std::optional<QUuid>& scrollToLargestGroupTrigger() const { return scrollToLargestGroupTrigger_; }
    bool scrollToLargestGroupPending() const { return scrollToLargestGroupPending_; }
    const std::optional<QString>& pendingConsultantCategoryID() const { return pendingConsultantCategoryID_; }
    const std::optional<QUuid>& scrollToConsultantCategoryTrigger() const { return scrollToConsultantCategoryTrigger_; }
    bool scrollToConsultantCategoryPending() const { return scrollToConsultantCategoryPending_; }
    bool isEnriching() const { return isEnriching_; }
    const std::shared_ptr<CleanupEnriching>& enricher() const { return enricher_; }
    const std::function<bool()>& isEnrichmentAvailable() const { return isEnrichmentAvailable_; }
    bool isReviewing() const { return isReviewing_; }
    const std::vector<ScanReviewCandidate>& pendingReviewCandidates() const { return pendingReviewCandidates_; }
    const std::shared_ptr<CleanupReviewing>& reviewer() const { return reviewer_; }
    const std::function<bool()>& isReviewAvailable() const { return isReviewAvailable_; }

    // Plain assignments: each notifies only when the value differs. scanProgress, the
    // candidates, the two services and the two gates have no equality and always notify.
    void setGroups(std::vector<CleanupGroup> value);
    void setFoundTotalBytes(qint64 value);
    void setIndexedBytes(qint64 value);
    void setSearchText(QString value);
    void setPhase(CleanupPhase value);
    void setLastScanDate(std::optional<QDateTime> value);
    void setLastCleanupDate(std::optional<QDateTime> value);
    void setLastCleanupFreedBytes(std::optional<qint64> value);
    void setCleanupMessage(std::optional<QString> value);
    void setScanPhase(ScanPhase value);
    void setScanProgress(std::optional<ScanProgress> value);
    void setScanWasPartial(bool value);
    void setSkippedNameCount(qint64 value);
    void setReviewMessage(std::optional<QString> value);
    void setAIDiscoveredURLs(QSet<FileUrl> value);
    void setAnalyzingKeys(std::set<EnrichmentKey> value);
    void setSelectedItemIDs(QSet<FileUrl> value);
    void setUserOverriddenIDs(QSet<FileUrl> value);
    void setDidHydrateFromScanCache(bool value);
    void setScrollToLargestGroupTrigger(std::optional<QUuid> value);
    void setScrollToLargestGroupPending(bool value);
    void setPendingConsultantCategoryID(std::optional<QString> value);
    void setScrollToConsultantCategoryTrigger(std::optional<QUuid> value);
    void setScrollToConsultantCategoryPending(bool value);
    // Asks the cleanup list to bring a consultant category into view: its id, the pending
    // flag and a fresh trigger, in that order.
    void requestScrollToConsultantCategory(const QString& categoryID);
    void setIsEnriching(bool value);
    void setEnricher(std::shared_ptr<CleanupEnriching> value);
    void setIsEnrichmentAvailable(std::function<bool()> value);
    void setIsReviewing(bool value);
    void setPendingReviewCandidates(std::vector<ScanReviewCandidate> value);
    void setReviewer(std::shared_ptr<CleanupReviewing> value);
    void setIsReviewAvailable(std::function<bool()> value);

    // Changes in place: each always notifies, changed or not.
    void replaceGroup(std::size_t index, CleanupGroup group);
    void appendGroup(CleanupGroup group);
    void appendReviewCandidates(const std::vector<ScanReviewCandidate>& candidates);
    void insertSelectedItemID(const FileUrl& id);
    void removeSelectedItemID(const FileUrl& id);
    void clearSelectedItemIDs();
    void insertUserOverriddenID(const FileUrl& id);
    void removeUserOverriddenID(const FileUrl& id);
    void clearUserOverriddenIDs();
    void insertAnalyzingKey(const EnrichmentKey& key);
    void removeAnalyzingKey(const EnrichmentKey& key);
    void clearAnalyzingKeys();
    void insertAIDiscoveredURL(const FileUrl& url);
    void removeAIDiscoveredURL(const FileUrl& url);
    void clearAIDiscoveredURLs();

    // ---- Collaborators -------------------------------------------------------------------

    const std::shared_ptr<EnrichmentStore>& enrichmentStore() const { return enrichmentStore_; }
    const std::shared_ptr<ScanCacheStore>& scanCacheStore() const { return scanCacheStore_; }
    const std::shared_ptr<DemotedPathsStore>& demotedPathsStore() const { return demotedPathsStore_; }
    const std::shared_ptr<const DiskVolumeReading>& volumeReader() const { return services_.volumeReader; }
    const std::shared_ptr<NotificationDelivering>& notificationService() const { return notificationService_; }
    const std::shared_ptr<CleanupExecuting>& executor() const { return executor_; }
    const HomePlaces& places() const { return services_.places; }

    // ---- Selection -----------------------------------------------------------------------

    // Empties both sets, then selects every item rated "seguro".
    void applyDefaultSelection();
    // Adds the "seguro" items of the groups that were not listed when the scan began.
    void applyValidationSelection();
    // The items the section shows (matched by id), in list order: of its groups that hold bytes
    // and, while a search is active, only what the search shows.
    std::vector<ScannableItem> itemsInSection(const CleanupSection& section) const;
    TriState selectionState(const std::vector<ScannableItem>& items) const;
    // How many items of the group with that id (the first listed), or of every group of the
    // section, can be selected, and how many of those are: worked out once per change.
    SelectionFigures::Count groupSelectionCount(const QString& groupID) const;
    SelectionFigures::Count sectionSelectionCount(const QString& sectionID) const;
    bool isSelected(const ScannableItem& item) const;
    // A hand-made choice: the item becomes user-overridden either way.
    void setSelected(bool selected, const ScannableItem& item);
    // A fully selected set is cleared, any other selected whole; every item becomes overridden.
    void toggleItems(const std::vector<ScannableItem>& items);
    void toggleSection(const CleanupSection& section);
    // Re-decides the items with these keys that the user has not set by hand.
    void reselectEnrichedItems(const std::set<EnrichmentKey>& keys);
    // After the review moved item into the group metadata describes.
    void reselectReviewedItem(const ScannableItem& item, const GroupMetadata& metadata);

    // ---- Presentation (computed on each call) --------------------------------------------
    // Views re-read these on groupsChanged, searchTextChanged, analyzingKeysChanged,
    // aiDiscoveredURLsChanged, isEnrichingChanged, isReviewingChanged and the enrichment
    // store's entriesChanged.

    // Each path of the shown groups once: an item inside another listed item, or listed twice,
    // counts once.
    qint64 totalBytes() const;
    qint64 selectedBytes() const;
    std::vector<CleanupGroup> filteredGroups() const;
    std::vector<Presentation::SectionEntry> sections() const;
    // The same, worked out once per change of the list, the search or the enrichments and
    // shared by every reader.
    std::shared_ptr<const std::vector<Presentation::SectionEntry>> sharedSections() const;
    std::vector<StorageSegment> storageSegments() const;
    // A shown group's total, each path once: from the list's index while no search narrows it.
    qint64 groupTotal(const CleanupGroup& group) const;
    std::optional<QString> largestGroupID() const;
    std::optional<QString> firstGroupIDInSection(const QString& sectionID) const;
    std::optional<QString> groupIDForConsultantCategory(const QString& categoryID) const;
    ResolvedEnrichment resolvedEnrichmentForItem(const ScannableItem& item, const CleanupGroup* group) const;
    QString itemDisplayName(const ScannableItem& item, const CleanupGroup& group) const;
    // The rows' names of the group's items, in order: never one name for two paths.
    std::vector<QString> itemDisplayNames(const CleanupGroup& group) const;
    ResolvedEnrichment resolvedEnrichmentForGroup(const CleanupGroup& group) const;
    QString groupDisplayTitle(const CleanupGroup& group) const;
    bool isAIRefining() const;

    // ---- Scan-cache save and alerts ------------------------------------------------------

    // Captures the list now and writes scan-cache.json on the store's worker; returns at once.
    void persistScanCache();
    // Waits until every scan-cache write asked for so far has landed (shutdown, tests).
    void waitForScanCacheWrites();
    // Hands the alerts a finished scan deserves to the notifier, one at a time, and records each
    // that reached the user. A delivery unanswered after a few seconds is given up and not
    // recorded; the round ends when another scan starts. done runs once the round has ended (at
    // once when nothing is chosen). Nothing runs once the model is gone.
    void sendScanNotifications(std::function<void()> done = {});

signals:
    void groupsChanged();
    void foundTotalBytesChanged();
    void indexedBytesChanged();
    void searchTextChanged();
    void phaseChanged();
    void lastScanDateChanged();
    void lastCleanupDateChanged();
    void lastCleanupFreedBytesChanged();
    void cleanupMessageChanged();
    void deletionProgressChanged();
    void scanPhaseChanged();
    void scanProgressChanged();
    void scanWasPartialChanged();
    void skippedNameCountChanged();
    void reviewMessageChanged();
    void aiDiscoveredURLsChanged();
    void analyzingKeysChanged();
    void selectedItemIDsChanged();
    void userOverriddenIDsChanged();
    void didHydrateFromScanCacheChanged();
    void isRestoringChanged();
    void scrollToLargestGroupTriggerChanged();
    void scrollToLargestGroupPendingChanged();
    void pendingConsultantCategoryIDChanged();
    void scrollToConsultantCategoryTriggerChanged();
    void scrollToConsultantCategoryPendingChanged();
    void isEnrichingChanged();
    void enricherChanged();
    void isEnrichmentAvailableChanged();
    void isReviewingChanged();
    void pendingReviewCandidatesChanged();
    void reviewerChanged();
    void isReviewAvailableChanged();

private:
    // Stores value and notifies only when it differs from what was there.
    template <class T>
    void assign(T& field, T value, void (CleanupViewModel::*changed)())
    {
        if (field == value) return;
        field = std::move(value);
        emit(this->*changed)();
    }

    struct Restored;
    void startRestore();
    void finishRestore(Restored restored);
    void handleEnrichmentCacheShouldClear();
    Presentation::Inputs presentationInputs() const;
    bool showsWholeList() const;
    // The group's index in the list when group is that listed group as shown: no search
    // narrows it and no other group shares its id.
    std::optional<int> listedGroupIndex(const CleanupGroup& group) const;
    // The ratings of the list left by a delete, from the ratings of the list before it (its groups'
    // ids and item counts in order): a group left whole keeps its rating, any other is rated again.
    std::shared_ptr<const std::vector<ResolvedEnrichment>> carriedRatings(
        const std::vector<std::pair<QString, std::size_t>>& shapeBefore,
        const std::vector<ResolvedEnrichment>& before) const;
    // Worked out from the list when first read after it changed; the selection's figures
    // read it on every selection change.
    const std::shared_ptr<const ListIndex>& listIndex() const;
    // setGroups, handing back the list that was there (null when nothing changed). The index
    // comes along when worked out already.
    std::shared_ptr<const std::vector<CleanupGroup>> replaceList(std::vector<CleanupGroup> value,
                                                                 std::shared_ptr<const ListIndex> index = {});
    // The list to change in place; copied first while a worker still reads it.
    std::vector<CleanupGroup>& writableList();
    void listChanged()
    {
        ++listRevision_;
        // What was worked out from the old list holds a copy of every listed item or path.
        releaseAside(std::exchange(listIndex_, nullptr), selectionFigures_.releaseIndex(),
                     std::exchange(sections_, nullptr));
        groupRatings_.reset();
    }
    struct AlertRound;
    void deliverNextAlert(std::shared_ptr<AlertRound> round);
    void recordAlertFired(NotificationAlertKind kind, const QDateTime& at);

    // Observed state.
    // Shared with the workers that read it (a delete, the scan-cache writer) and with the
    // sections shown, rather than copied.
    std::shared_ptr<std::vector<CleanupGroup>> list_ = std::make_shared<std::vector<CleanupGroup>>();
    qint64 foundTotalBytes_ = 0;
    qint64 indexedBytes_ = 0;
    QString searchText_;
    CleanupPhase phase_;
    std::optional<QDateTime> lastScanDate_;
    std::optional<QDateTime> lastCleanupDate_;
    std::optional<qint64> lastCleanupFreedBytes_;
    std::optional<QString> cleanupMessage_;
    std::optional<DeletionProgress> deletionProgress_;
    ScanPhase scanPhase_ = ScanPhase::idle;
    std::optional<ScanProgress> scanProgress_;
    bool scanWasPartial_ = false;
    qint64 skippedNameCount_ = 0;
    std::optional<QString> reviewMessage_;
    QSet<FileUrl> aiDiscoveredURLs_;
    std::set<EnrichmentKey> analyzingKeys_;
    SelectionSet selectedItemIDs_;
    QSet<FileUrl> userOverriddenIDs_;
    bool didHydrateFromScanCache_ = false;
    bool isRestoring_ = false;
    std::optional<QUuid> scrollToLargestGroupTrigger_;
    bool scrollToLargestGroupPending_ = false;
    std::optional<QString> pendingConsultantCategoryID_;
    std::optional<QUuid> scrollToConsultantCategoryTrigger_;
    bool scrollToConsultantCategoryPending_ = false;
    bool isEnriching_ = false;
    std::shared_ptr<CleanupEnriching> enricher_;
    std::function<bool()> isEnrichmentAvailable_;
    bool isReviewing_ = false;
    std::vector<ScanReviewCandidate> pendingReviewCandidates_;
    std::shared_ptr<CleanupReviewing> reviewer_;
    std::function<bool()> isReviewAvailable_;

    // Collaborators.
    std::shared_ptr<EnrichmentStore> enrichmentStore_;
    std::shared_ptr<ScanCacheStore> scanCacheStore_;
    std::shared_ptr<DemotedPathsStore> demotedPathsStore_;
    std::shared_ptr<NotificationDelivering> notificationService_;
    std::shared_ptr<CleanupExecuting> executor_;
    Services services_;

    // Bookkeeping no view reads.
    mutable std::shared_ptr<const ListIndex> listIndex_;
    // Changes with every change of the list: tells whether it changed without comparing it.
    quint64 listRevision_ = 0;
    mutable std::shared_ptr<const std::vector<Presentation::SectionEntry>> sections_;
    // Each listed group's rating, in list order: worked out once per change of the list, the
    // enrichments, the keys being analysed or the discovered items.
    mutable std::shared_ptr<const std::vector<ResolvedEnrichment>> groupRatings_;
    // Where the cache items' location labels come from: this home's cache and data folders.
    DisplayName::LabelPlaces labelPlaces_;
    // The selection's figures over listIndex_, kept from one change to the next.
    mutable SelectionFigures selectionFigures_;
    bool didLoadEnrichmentCache_ = false;
    // What happened while the restore ran: a list set then wins over the restored one, and
    // enrichments written then win over the file's.
    bool restoreSuperseded_ = false;
    bool enrichmentsWrittenDuringRestore_ = false;
    QMetaObject::Connection restoreEnrichmentWatch_;
    // A scan asked for while the restore runs; no incremental flag: decided by the restore.
    struct PendingScan {
        std::optional<bool> incremental;
        std::function<void()> onEnded;
    };
    std::optional<PendingScan> pendingScan_;
    std::map<QString, ProbeFingerprint> cachedProbeFingerprints_;
    std::vector<CleanupGroup> validationCachedGroups_;
    QSet<QString> validationRanProbeIDs_;
    qint64 notificationPreviousRecoverableBytes_ = 0;
    // Kinds handed to the notifier and not yet answered nor given up.
    std::set<NotificationAlertKind> alertsInFlight_;
    // The groups listed when the scan began (none for a full scan): the others are new, for
    // the selection after a validation and for the alerts.
    QSet<QString> previousGroupIDs_;

    // Scan-cache writes, one at a time in the order asked for, so the newest lands last.
    SerialQueue scanCacheWriter_{QStringLiteral("com.vessa.scan-cache")};
    // Reads and works out the restore off the main thread.
    SerialQueue restoreQueue_{QStringLiteral("com.vessa.restore")};

    // ---- Scan driving, deletion, the model passes and the demonstration ---------------------

public:
    // Starts a scan and returns at once. Refused while a scan or a delete runs. onEnded runs
    // exactly once: at once when refused, at the cancel when cancelled, else after the
    // closing steps (selection, passes started, phase idle). Asked for while the restore
    // runs, the scan starts once the restore has ended; further requests meanwhile join it
    // (a full one makes it full).
    void startScan(bool incremental, std::function<void()> onEnded = {});
    // The first scan of a run: incremental when the restore brought a list back, else full.
    // Waits for the restore like startScan.
    void startFirstScan(std::function<void()> onEnded = {});
    // Stops the running scan, its probes and its sizing; what was found stays listed.
    void cancelScan();

    // What the delete confirmation shows, and the ids it hands back to deleteSelected.
    struct SelectionSnapshot {
        QSet<FileUrl> ids;  // selected and listed
        qint64 bytes = 0;   // each place once
        qint64 freedBytes = 0;  // what deleting them frees: a file with a link elsewhere stays
        qint64 groupCount = 0;
        qint64 itemCount = 0;

        // Of the selection's bytes, what deleting it leaves on disk: files linked from elsewhere.
        qint64 stayingBytes() const { return std::max<qint64>(0, bytes - freedBytes); }
    };
    SelectionSnapshot selectionSnapshot() const;
    // Deletes the listed, selected items (only those in restrictedTo when given) one at a time
    // on the delete worker; outcomes come back in batches. False when refused because a scan
    // or a delete runs. The model passes are cancelled either way.
    bool deleteSelected(std::optional<QSet<FileUrl>> restrictedTo = std::nullopt);

    void startEnrichment();
    void startReview();
    // Stops both passes and the pending enrichment save, and clears their flags.
    void cancelAIWork();
    void cancelReview();
    void dismissReviewMessage();

    // Models over a fixed list, with stores in a private temporary folder, an executor that
    // deletes nothing and a notifier that shows nothing.
    static std::unique_ptr<CleanupViewModel> heroSample(Services services);
    static std::unique_ptr<CleanupViewModel> devsSample(Services services);
    bool isDemonstration() const { return isDemonstration_; }

private:
    struct ScanRun;
    struct DeleteRun;
    // Requests its stop when destroyed.
    struct StopOnDestroy {
        std::stop_source source;
        ~StopOnDestroy() { source.request_stop(); }
    };

    void waitForRestore(std::optional<bool> incremental, std::function<void()> onEnded);
    bool isCurrentScan(const std::shared_ptr<ScanRun>& run) const;
    void retireScan(ScanRun& run);
    void beginScan(bool incremental);
    ScanEngine makeScanEngine(bool incremental) const;
    void handleScanEvent(const std::shared_ptr<ScanRun>& run, ScanDelta delta);
    void handleScanStreamEnd(const std::shared_ptr<ScanRun>& run);
    void streamGroup(const std::shared_ptr<ScanRun>& run, CleanupGroup group);
    void workOutStreamedList(const std::shared_ptr<ScanRun>& run);
    struct StreamedList;
    void takeStreamedList(const std::shared_ptr<ScanRun>& run, StreamedList worked);
    void showStreamedListNow(ScanRun& run);
    void finalizeScan(const std::shared_ptr<ScanRun>& run, ScanReport report);
    struct FinishedList;
    void takeScanResult(const std::shared_ptr<ScanRun>& run, FinishedList finished, const QDateTime& date);
    void refreshProbeFingerprints();
    void closeScanIfDone(const std::shared_ptr<ScanRun>& run);

    void removeDeletedFromSelection(const QList<FileUrl>& ids);
    void setDeletionProgress(std::optional<DeletionProgress> value);
    void finishCleanup(const std::shared_ptr<DeleteRun>& run);

    bool needsModelEnrichment(const EnrichmentKey& key) const;
    void scheduleEnrichmentPersist();
    void applyReviewPatches(const std::vector<ReviewPatch>& patches);
    void recordMovedSafeties(const std::vector<ReviewMoves::Move>& moves);
    void recomputeAfterReview();

    static std::unique_ptr<CleanupViewModel> makeSample(Services services, std::vector<CleanupGroup> groups);

    std::shared_ptr<ScanRun> scanRun_;  // the current scan, if any
    quint64 scanGeneration_ = 0;
    StreamHandle enrichmentHandle_;
    StreamHandle reviewHandle_;
    std::shared_ptr<TimerHandle> persistTimer_;  // the pause before the enrichment save
    bool isDemonstration_ = false;
    // Waits for the threads of ended scans.
    SerialQueue scanReaper_{QStringLiteral("com.vessa.scan-reaper")};
    // Works a finished scan's list out: consolidated, ordered and indexed.
    SerialQueue finalizeQueue_{QStringLiteral("com.vessa.scan-finalize")};
    // One delete at a time, off the main thread; its outcomes are taken in list order.
    SerialQueue deleteQueue_{QStringLiteral("com.vessa.delete")};
    // Declared after the queue so that it goes first: a model that goes mid-delete lets the
    // running item finish and starts no other.
    StopOnDestroy deleteStop_;
};

}  // namespace vessa
