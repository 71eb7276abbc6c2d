#pragma once

#include "engine/DiskVolumeReading.h"
#include "engine/StorageInventoryService.h"
#include "model/CleanupGroup.h"
#include "model/ConsultantCategory.h"
#include "model/StorageInventory.h"
#include "platform/Clock.h"
#include "platform/FileEventStream.h"
#include "platform/HomePlaces.h"
#include "platform/Locations.h"
#include "platform/SerialQueue.h"
#include "platform/Stream.h"
#include "viewmodels/BucketFindings.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vessa {

class FileSystemWatcher;
class StoragePathSizing;
class StorageInventoryStore;

// What the Home screen shows of the home volume: its capacity, the used space split into
// storage buckets with the cleanup opportunities, the selected bucket and the buckets being
// measured. Shows the last measurement from storage-inventory.json at once, measures when
// there is none, and keeps it current by watching the buckets' folders. Main thread only.
class HomeViewModel final : public QObject {
    Q_OBJECT

public:
    // Everything the model works with, built by the application and handed in; the model
    // reads no environment of its own.
    struct Services {
        std::shared_ptr<const DiskVolumeReading> volumeReader;
        std::shared_ptr<StorageInventoryStore> store;
        std::shared_ptr<const StoragePathSizing> sizer;  // null: the directory sizer
        std::shared_ptr<const Clock> clock;              // null: the system clock
        std::shared_ptr<Timers> timers;                  // null: Qt timers on this thread
        FileEventStreamFactory makeStream;               // empty: the system's file event stream
        HomePlaces places;                               // the home folder the buckets lie in
        // Where the buckets' folders lie on this system; null: the standard places of the home.
        std::shared_ptr<const Locations> locations;
        // Folders the application itself writes to; changes at or under them are ours, not
        // the user's (storeFolders(), for the application).
        QStringList ownFolders;
        // The background-refresh switch (BackgroundScanScheduler::isBackgroundRefreshEnabled over
        // the application's user defaults); empty counts as on.
        std::function<bool()> isBackgroundRefreshEnabled;
        // A development host (isRunningForPreviewsOrTests()) reads no cache at start.
        bool isDevelopmentHost = false;
    };

    explicit HomeViewModel(Services services, QObject* parent = nullptr);
    ~HomeViewModel() override;

    // Observed state; each has a change signal that fires only on a real change (the pending
    // set also on every insertion, removal or emptying).
    const DiskVolumeInfo& volume() const { return volume_; }
    const std::optional<StorageDashboard>& dashboard() const { return dashboard_; }
    const std::optional<QString>& selectedBucketID() const { return selectedBucketID_; }
    bool isLoadingInventory() const { return isLoadingInventory_; }
    const QSet<QString>& pendingBucketIDs() const { return pendingBucketIDs_; }

    // Set directly by the screens.
    void setVolume(const DiskVolumeInfo& volume);
    void setSelectedBucketID(const std::optional<QString>& id);

    // The cleanup list's groups, shared with the worker that builds the insights (null: none).
    using CleanupGroups = std::shared_ptr<const std::vector<CleanupGroup>>;

    // Reads the volume, shows the buckets (the cached ones at once, re-measured a second later
    // when stale, else a fresh measurement) and builds the cleanup insights from the cleanup
    // list's groups. Called whenever Home is shown.
    void loadInventory(CleanupGroups cleanupGroups);
    // Rebuilds the insights after the cleanup list changed; nothing before any buckets exist.
    void applyCleanupInsights(CleanupGroups cleanupGroups);
    // The insights are built on a worker thread and shown when they arrive, in place of the
    // ones shown until then; insights of a list that a newer one replaced are never shown.
    bool isBuildingInsights() const { return buildingInsights_; }

    // The dashboard's first bucket with this id.
    std::optional<StorageCategoryBucket> bucketWithID(const QString& id) const;
    // The bucket as the inspector shows it: bucketWithID with only the folders that exist.
    std::optional<StorageCategoryBucket> inspectedBucket(const QString& id) const;
    // The cleanup categories with bytes that the bucket points to and found inside its own
    // folders (never those of another bucket lying inside them), largest first, without their
    // groups. Looked up in the findings of every bucket, which are worked out on
    // the insights' worker from the insights shown while a bucket that points to categories is
    // selected, and worked out again when the insights or the buckets' folders change: none
    // until they arrive, never those of insights no longer shown.
    std::vector<ConsultantCategorySummary> shortcutsForBucket(const StorageCategoryBucket& bucket) const;
    // The same with their total, each file once, and what it shares with other buckets'.
    BucketFindings::Shortcuts bucketShortcuts(const StorageCategoryBucket& bucket) const;
    // Findings asked for and not arrived yet.
    bool isWorkingOutBucketFindings() const { return workingOutFindings_; }
    // The selected bucket's shortcuts are on their way: it points to categories, and they are
    // being worked out or wait for the insights they are worked out from. Observed.
    bool isAwaitingBucketFindings() const { return awaitingFindings_; }
    // "used" and "available", for the volume legend.
    std::vector<StorageSegment> volumeSegments() const;

    // Starts watching the buckets' folders once (not with the switch off); folders missing now
    // are watched from the moment they appear.
    void startWatching();
    // Marks the buckets whose folders hold these paths as changed and schedules their
    // re-measure. The watcher's reports come through here, on the main thread.
    void markDirtyPaths(const QSet<QString>& paths);

    // The bucket of the first root (in map order) that is the path or holds it; one trailing
    // "/" of the path is ignored.
    static std::optional<QString> bucketForPath(const std::vector<std::pair<QString, QString>>& rootMap, QString path);

    // For tests and diagnostics.
    bool isWatching() const { return watcher_ != nullptr; }
    // A re-measure is measuring (not merely waiting for its time).
    bool isRemeasuring() const { return reindex_ && reindex_->stream; }
    const QSet<QString>& dirtyBucketIDs() const { return dirtyBucketIDs_; }
    // Blocks until the saves of storage-inventory.json started so far are written.
    void waitForPendingSaves();

signals:
    void volumeChanged();
    void dashboardChanged();
    void selectedBucketIDChanged();
    void isLoadingInventoryChanged();
    void pendingBucketIDsChanged();
    // The buckets' findings arrived. They are let go only with a change of the dashboard (new
    // insights or folders), which dashboardChanged tells.
    void bucketFindingsChanged();
    void awaitingBucketFindingsChanged();

private:
    // The running first measurement (no cache yet): what its updates are shown with.
    struct FirstMeasurement {
        StreamHandle stream;
        std::vector<StorageCategoryBucket> working;
        qint64 usedBytes = 0;
        std::shared_ptr<const ConsultantBreakdown> insights;
    };
    // The waiting or running re-measure.
    struct Reindex {
        std::shared_ptr<TimerHandle> timer;  // while waiting
        std::optional<StreamHandle> stream;  // while measuring
        QSet<QString> ids;                   // the ids it took
        QSet<QString> done;                  // those measured so far
        std::optional<QDateTime> firstDirtyAt;
        std::vector<StorageCategoryBucket> working;
        qint64 usedBytes = 0;
    };

    QDateTime now() const;
    void adoptCache(const StorageInventorySnapshot& snapshot);
    static qint64 usedBytesOf(const DiskVolumeInfo& volume);
    bool isCacheFresh() const;
    bool isOwnPath(const QString& path) const;

    void setDashboard(const std::vector<StorageCategoryBucket>& measured, qint64 usedBytes,
                      std::shared_ptr<const ConsultantBreakdown> insights);
    void buildInsights(CleanupGroups cleanupGroups, qint64 usedBytes);
    void onInsightsBuilt(quint64 request, std::shared_ptr<const ConsultantBreakdown> insights);
    // A breakdown holds the whole list: the last holder lets it go on the worker, not here.
    void letGoOffMainThread(std::shared_ptr<const ConsultantBreakdown> insights);
    void reconcileSelectedBucket(const std::vector<StorageCategoryBucket>& buckets);
    // Lets go of the findings when the shown insights or the buckets' folders are no longer
    // those they were worked out from.
    void dropStaleFindings(const std::optional<StorageDashboard>& before);
    bool wantsFindings() const;
    bool awaitsFindings() const;
    void updateAwaitingFindings();
    void workOutBucketFindings();
    void onBucketFindingsWorkedOut(quint64 request, std::shared_ptr<const BucketFindings::ShortcutsByBucket> findings);
    void setLoadingInventory(bool loading);
    void setPendingBucketIDs(const QSet<QString>& ids);
    void insertPending(const QSet<QString>& ids);
    void removePending(const QSet<QString>& ids);

    void startFirstMeasurement(qint64 usedBytes);
    void onFirstMeasurementUpdate(StorageInventoryUpdate update);

    void save(const StorageInventorySnapshot& snapshot);

    void scheduleDirtyReindex();
    void onDirtyDebounceFired();
    void scheduleFullReindex();
    void cancelReindex();
    void remeasureDirtyBuckets(QSet<QString> ids);
    void onBucketRemeasured(StorageBucketMeasurement measurement);
    void onRemeasureFinished();

    Services services_;
    QStringList ownFolders_;

    DiskVolumeInfo volume_;
    std::optional<StorageDashboard> dashboard_;
    std::optional<QString> selectedBucketID_;
    bool isLoadingInventory_ = false;
    QSet<QString> pendingBucketIDs_;

    std::optional<FirstMeasurement> firstMeasurement_;
    std::optional<Reindex> reindex_;
    std::optional<std::vector<StorageCategoryBucket>> cachedMeasurable_;
    std::optional<QDateTime> cacheCapturedAt_;
    std::shared_ptr<const ConsultantBreakdown> lastCleanupInsights_;
    std::unique_ptr<FileSystemWatcher> watcher_;
    std::vector<std::pair<QString, QString>> watchRootMap_;
    QSet<QString> dirtyBucketIDs_;
    std::optional<QDateTime> firstDirtyAt_;
    std::optional<QDateTime> lastRemeasureStartedAt_;
    // Saves are written off the main thread, one after another in the order they were made.
    SerialQueue saveQueue_;
    // Builds the insights and frees the ones let go. Only the newest request is built: older
    // ones still waiting are skipped.
    SerialQueue insightsQueue_;
    quint64 insightsRequest_ = 0;
    std::shared_ptr<std::atomic<quint64>> newestInsightsRequest_ = std::make_shared<std::atomic<quint64>>(0);
    bool buildingInsights_ = false;
    // The findings of the insights shown, over the shown buckets' folders; null until worked out.
    std::shared_ptr<const BucketFindings::ShortcutsByBucket> bucketFindings_;
    quint64 findingsRequest_ = 0;
    std::shared_ptr<std::atomic<quint64>> newestFindingsRequest_ = std::make_shared<std::atomic<quint64>>(0);
    bool workingOutFindings_ = false;
    bool awaitingFindings_ = false;
};

}  // namespace vessa
