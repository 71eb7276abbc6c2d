#include "viewmodels/HomeViewModel.h"

#include "engine/FileSystemWatcher.h"
#include "model/LocalizedStrings.h"
#include "model/StorageInventoryStore.h"
#include "platform/InotifyEventStream.h"
#include "platform/MemoryPolicy.h"
#include "platform/RootFolder.h"
#include "probes/DirectoryStoragePathSizer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace vessa {
namespace {

using namespace std::chrono_literals;

const QString kSystemID = QStringLiteral("system");
constexpr double kWatcherLatency = 3.0;
constexpr std::chrono::milliseconds kDebounceQuiet = 5s;
constexpr std::chrono::milliseconds kDebounceLongest = 30s;
// A steady trickle of changes (a browser writing its cache) must not keep the buckets busy:
// re-measures start at least this far apart.
constexpr std::chrono::milliseconds kRemeasureSpacing = 30s;
constexpr std::chrono::milliseconds kFullReindexDelay = 1s;
constexpr qint64 kFreshWhileWatchingSeconds = 86'400;
constexpr qint64 kFreshWithoutWatcherSeconds = 600;

// Without a reader the volume reads as empty.
class NoVolume final : public DiskVolumeReading {
public:
    DiskVolumeInfo read() const override { return {}; }
};

QString withoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

QSet<QString> measurableIDs()
{
    QSet<QString> ids;
    for (const QString& id : StorageInventoryService::measurableBucketIDs()) ids.insert(id);
    return ids;
}

// Replaces the first bucket with the same id; false when none has it.
bool replaceBucket(std::vector<StorageCategoryBucket>& list, const StorageCategoryBucket& bucket)
{
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&bucket](const StorageCategoryBucket& row) { return row.id == bucket.id; });
    if (found == list.end()) return false;
    *found = bucket;
    return true;
}

std::vector<StorageCategoryBucket> withoutSystem(const std::vector<StorageCategoryBucket>& buckets)
{
    std::vector<StorageCategoryBucket> measurable;
    for (const StorageCategoryBucket& bucket : buckets) {
        if (bucket.id != kSystemID) measurable.push_back(bucket);
    }
    return measurable;
}

// What a bucket's findings are worked out from, besides the insights: every bucket's folders
// and the categories it points to.
bool sameFolders(const std::vector<StorageCategoryBucket>& a, const std::vector<StorageCategoryBucket>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const StorageCategoryBucket& x, const StorageCategoryBucket& y) {
                          return x.id == y.id && x.paths == y.paths && x.cleanupCategoryIDs == y.cleanupCategoryIDs;
                      });
}

}  // namespace

HomeViewModel::HomeViewModel(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      saveQueue_(QStringLiteral("com.vessa.inventorysave")),
      insightsQueue_(QStringLiteral("com.vessa.insights"))
{
    if (!services_.volumeReader) services_.volumeReader = std::make_shared<NoVolume>();
    if (!services_.sizer) services_.sizer = std::make_shared<DirectoryStoragePathSizer>(services_.places.home);
    if (!services_.clock) services_.clock = SystemClock::shared();
    if (!services_.timers) services_.timers = QtTimers::shared();
    if (!services_.locations)
        services_.locations = std::make_shared<Locations>(services_.places, Locations::Environment{});

    for (const QString& folder : services_.ownFolders) {
        if (!folder.isEmpty()) ownFolders_.push_back(withoutTrailingSlashes(QDir::cleanPath(folder)));
    }
    if (services_.store) {
        ownFolders_.push_back(withoutTrailingSlashes(QFileInfo(services_.store->fileURL()).absolutePath()));
    }

    volume_ = services_.volumeReader->read();
    if (services_.isDevelopmentHost || !services_.store) return;
    if (const auto snapshot = services_.store->load()) adoptCache(*snapshot);
}

void HomeViewModel::adoptCache(const StorageInventorySnapshot& snapshot)
{
    // The derived bucket is rebuilt from the current volume, never taken from the file. A file
    // that lacks buckets is stale: the missing ones are dirty from the start, so the next load
    // measures and saves them; one without any measurable bucket is no cache at all.
    std::vector<StorageCategoryBucket> complete;
    QSet<QString> missing;
    for (StorageCategoryBucket& placeholder : StorageInventoryService::placeholderBuckets(*services_.locations)) {
        const auto stored = std::find_if(snapshot.buckets.begin(), snapshot.buckets.end(),
                                         [&placeholder](const StorageCategoryBucket& row) { return row.id == placeholder.id; });
        if (stored != snapshot.buckets.end()) {
            complete.push_back(*stored);
        } else {
            missing.insert(placeholder.id);
            complete.push_back(std::move(placeholder));
        }
    }
    if (missing.size() == qsizetype(complete.size())) return;
    cachedMeasurable_ = std::move(complete);
    cacheCapturedAt_ = snapshot.capturedAt;
    if (missing.isEmpty()) return;
    dirtyBucketIDs_ = missing;
    firstDirtyAt_ = now();
}

HomeViewModel::~HomeViewModel()
{
    // The watcher goes first: once it is gone no report is on its way to this model.
    watcher_.reset();
    firstMeasurement_.reset();
    if (reindex_ && reindex_->timer) reindex_->timer->cancel();
    reindex_.reset();
    // A save already made still lands; insights and findings not yet built are not built.
    newestInsightsRequest_->store(0);
    newestFindingsRequest_->store(0);
    waitForPendingSaves();
}

void HomeViewModel::waitForPendingSaves()
{
    saveQueue_.sync([] {});
}

QDateTime HomeViewModel::now() const
{
    return services_.clock->now();
}

qint64 HomeViewModel::usedBytesOf(const DiskVolumeInfo& volume)
{
    return std::max<qint64>(0, volume.totalBytes - volume.availableBytes);
}

// ---- observed state

void HomeViewModel::setVolume(const DiskVolumeInfo& volume)
{
    if (volume_ == volume) return;
    volume_ = volume;
    emit volumeChanged();
}

void HomeViewModel::setSelectedBucketID(const std::optional<QString>& id)
{
    if (selectedBucketID_ == id) return;
    selectedBucketID_ = id;
    if (wantsFindings()) workOutBucketFindings();
    updateAwaitingFindings();
    emit selectedBucketIDChanged();
}

void HomeViewModel::setLoadingInventory(bool loading)
{
    if (isLoadingInventory_ == loading) return;
    isLoadingInventory_ = loading;
    emit isLoadingInventoryChanged();
}

void HomeViewModel::setPendingBucketIDs(const QSet<QString>& ids)
{
    if (pendingBucketIDs_ == ids) return;
    pendingBucketIDs_ = ids;
    emit pendingBucketIDsChanged();
}

void HomeViewModel::insertPending(const QSet<QString>& ids)
{
    pendingBucketIDs_.unite(ids);
    emit pendingBucketIDsChanged();
}

void HomeViewModel::removePending(const QSet<QString>& ids)
{
    pendingBucketIDs_.subtract(ids);
    emit pendingBucketIDsChanged();
}

void HomeViewModel::setDashboard(const std::vector<StorageCategoryBucket>& measured, qint64 usedBytes,
                                 std::shared_ptr<const ConsultantBreakdown> insights)
{
    StorageDashboard dashboard{measured, usedBytes, std::move(insights)};
    if (auto system = StorageInventoryService::systemBucket(measured, usedBytes)) {
        dashboard.buckets.push_back(std::move(*system));
    }
    // Insights are compared by identity: a new breakdown equal to the shown one arrives as the
    // shown one (see buildInsights), so a walk over both lists here would find nothing new.
    if (dashboard_ && dashboard_->buckets == dashboard.buckets &&
        dashboard_->totalUsedBytes == dashboard.totalUsedBytes &&
        dashboard_->cleanupInsights == dashboard.cleanupInsights) {
        return;
    }
    std::optional<StorageDashboard> old = std::exchange(dashboard_, std::move(dashboard));
    dropStaleFindings(old);
    if (wantsFindings()) workOutBucketFindings();
    updateAwaitingFindings();
    emit dashboardChanged();
    if (old) letGoOffMainThread(std::move(old->cleanupInsights));
}

// ---- insights

void HomeViewModel::buildInsights(CleanupGroups cleanupGroups, qint64 usedBytes)
{
    const quint64 request = ++insightsRequest_;
    newestInsightsRequest_->store(request);
    buildingInsights_ = true;
    updateAwaitingFindings();
    // self is only used in the posted call, which the poster drops once the model is gone.
    insightsQueue_.async([post = queuedPoster(this), self = this, newest = newestInsightsRequest_, request,
                          groups = std::move(cleanupGroups), usedBytes, shown = lastCleanupInsights_]() mutable {
        // A newer list is waiting behind this one: its insights would never be shown.
        if (newest->load() != request) return;
        static const std::vector<CleanupGroup> noGroups;
        auto built = std::make_shared<const ConsultantBreakdown>(
            ConsultantBreakdown::build(groups ? *groups : noGroups, usedBytes));
        // The list is let go here: while it is held, the cleanup list copies it before a change.
        groups.reset();
        // Insights equal to the shown ones arrive as those, and change nothing on the screen.
        if (shown && *shown == *built) built = shown;
        shown.reset();
        post([self, request, built] { self->onInsightsBuilt(request, built); });
        // The build's own tables and copies are gone: their pages go back to the system rather
        // than staying with the process, unused, after every change of a large list.
        MemoryPolicy::returnFreedMemory();
    });
}

void HomeViewModel::onInsightsBuilt(quint64 request, std::shared_ptr<const ConsultantBreakdown> insights)
{
    // Insights of a list that a newer one replaced are never shown.
    if (request != insightsRequest_) {
        letGoOffMainThread(std::move(insights));
        return;
    }
    buildingInsights_ = false;
    std::shared_ptr<const ConsultantBreakdown> previous = std::exchange(lastCleanupInsights_, insights);
    // A first measurement shows its next buckets with these insights, not the older ones.
    if (firstMeasurement_) firstMeasurement_->insights = insights;
    if (dashboard_) {
        const std::vector<StorageCategoryBucket> measurable =
            cachedMeasurable_ ? *cachedMeasurable_ : withoutSystem(dashboard_->buckets);
        setDashboard(measurable, insights->totalUsedBytes, insights);
    }
    updateAwaitingFindings();
    letGoOffMainThread(std::move(previous));
}

void HomeViewModel::letGoOffMainThread(std::shared_ptr<const ConsultantBreakdown> insights)
{
    if (!insights) return;
    insightsQueue_.async([insights = std::move(insights)]() mutable {
        const bool last = insights.use_count() == 1;
        insights.reset();
        if (last) MemoryPolicy::returnFreedMemory();
    });
}

// ---- the buckets' findings

void HomeViewModel::dropStaleFindings(const std::optional<StorageDashboard>& before)
{
    // Compared by identity while both are held: the old insights are let go only after this.
    if (before && dashboard_ && before->cleanupInsights == dashboard_->cleanupInsights &&
        sameFolders(before->buckets, dashboard_->buckets)) {
        return;
    }
    if (workingOutFindings_) {
        // What is being worked out is of the insights or folders shown until now.
        ++findingsRequest_;
        newestFindingsRequest_->store(findingsRequest_);
        workingOutFindings_ = false;
    }
    bucketFindings_.reset();
}

bool HomeViewModel::wantsFindings() const
{
    if (bucketFindings_ || workingOutFindings_ || !selectedBucketID_) return false;
    if (!dashboard_ || !dashboard_->cleanupInsights) return false;
    // Only a bucket that points to categories shows any; the others never need them.
    const auto selected =
        std::find_if(dashboard_->buckets.begin(), dashboard_->buckets.end(),
                     [this](const StorageCategoryBucket& bucket) { return bucket.id == *selectedBucketID_; });
    return selected != dashboard_->buckets.end() && selected->cleanupCategoryIDs.has_value();
}

void HomeViewModel::workOutBucketFindings()
{
    const quint64 request = ++findingsRequest_;
    newestFindingsRequest_->store(request);
    workingOutFindings_ = true;
    // Every bucket's at once: choosing another bucket then finds its own among them. self is
    // only used in the posted call, which the poster drops once the model is gone.
    insightsQueue_.async([post = queuedPoster(this), self = this, newest = newestFindingsRequest_, request,
                          buckets = dashboard_->buckets, insights = dashboard_->cleanupInsights,
                          home = services_.places.home]() mutable {
        // Newer insights or folders came meanwhile: these would never be shown.
        if (newest->load() != request) return;
        auto findings = std::make_shared<const BucketFindings::ShortcutsByBucket>(
            BucketFindings::shortcutsByBucket(buckets, *insights, home));
        insights.reset();
        post([self, request, findings] { self->onBucketFindingsWorkedOut(request, findings); });
        // The filter's copies of the items are gone, as after a build.
        MemoryPolicy::returnFreedMemory();
    });
}

void HomeViewModel::onBucketFindingsWorkedOut(quint64 request,
                                              std::shared_ptr<const BucketFindings::ShortcutsByBucket> findings)
{
    // Findings of insights or folders replaced since are never shown.
    if (request != findingsRequest_) return;
    workingOutFindings_ = false;
    bucketFindings_ = std::move(findings);
    updateAwaitingFindings();
    emit bucketFindingsChanged();
}

bool HomeViewModel::awaitsFindings() const
{
    if (bucketFindings_ || !selectedBucketID_) return false;
    const auto selected = bucketWithID(*selectedBucketID_);
    // A bucket that points to no category has nothing to wait for.
    if (!selected || !selected->cleanupCategoryIDs) return false;
    // Without insights the findings are asked for as soon as the insights being built arrive.
    return workingOutFindings_ || buildingInsights_;
}

void HomeViewModel::updateAwaitingFindings()
{
    const bool awaiting = awaitsFindings();
    if (awaitingFindings_ == awaiting) return;
    awaitingFindings_ = awaiting;
    emit awaitingBucketFindingsChanged();
}

void HomeViewModel::reconcileSelectedBucket(const std::vector<StorageCategoryBucket>& buckets)
{
    if (!selectedBucketID_ || *selectedBucketID_ == kSystemID) return;
    const bool listed = std::any_of(buckets.begin(), buckets.end(), [this](const StorageCategoryBucket& bucket) {
        return bucket.id == *selectedBucketID_;
    });
    if (!listed) setSelectedBucketID(std::nullopt);
}

bool HomeViewModel::isCacheFresh() const
{
    if (!cachedMeasurable_ || !cacheCapturedAt_ || !dirtyBucketIDs_.isEmpty()) return false;
    // A watcher that cannot see everything (the watch limit, a refused root, a failed stream)
    // may miss changes: the cache is then trusted no longer than without one.
    const bool watchingAll = watcher_ && watcher_->seesEverything();
    const qint64 window = watchingAll ? kFreshWhileWatchingSeconds : kFreshWithoutWatcherSeconds;
    return cacheCapturedAt_->secsTo(now()) < window;
}

void HomeViewModel::save(const StorageInventorySnapshot& snapshot)
{
    if (!services_.store) return;
    saveQueue_.async([store = services_.store, snapshot] { store->save(snapshot); });
}

// ---- loading

void HomeViewModel::loadInventory(CleanupGroups cleanupGroups)
{
    const DiskVolumeInfo reading = services_.volumeReader->read();
    setVolume(reading);
    const qint64 usedBytes = usedBytesOf(reading);
    // Shown with the insights built last until these arrive.
    buildInsights(std::move(cleanupGroups), usedBytes);

    // A first measurement keeps running: starting it over would throw away what it measured.
    if (firstMeasurement_) {
        firstMeasurement_->usedBytes = usedBytes;
        setDashboard(firstMeasurement_->working, usedBytes, lastCleanupInsights_);
        return;
    }

    if (!cachedMeasurable_) {
        startFirstMeasurement(usedBytes);
        return;
    }

    setDashboard(*cachedMeasurable_, usedBytes, lastCleanupInsights_);
    setLoadingInventory(false);
    reconcileSelectedBucket(*cachedMeasurable_);
    // A re-measure under way owns the busy buckets and will refresh the cache itself.
    if (reindex_ && reindex_->stream) return;
    if (isCacheFresh()) {
        setPendingBucketIDs({});
    } else {
        scheduleFullReindex();
    }
}

void HomeViewModel::startFirstMeasurement(qint64 usedBytes)
{
    setLoadingInventory(true);
    FirstMeasurement measurement;
    measurement.working = StorageInventoryService::placeholderBuckets(*services_.locations);
    measurement.usedBytes = usedBytes;
    measurement.insights = lastCleanupInsights_;
    setPendingBucketIDs(measurableIDs());
    setDashboard(measurement.working, usedBytes, measurement.insights);
    measurement.stream = StorageInventoryService::measure(
        *services_.locations, services_.sizer, usedBytes, queuedPoster(this),
        [this](StorageInventoryUpdate update) { onFirstMeasurementUpdate(std::move(update)); });
    firstMeasurement_ = std::move(measurement);
}

void HomeViewModel::onFirstMeasurementUpdate(StorageInventoryUpdate update)
{
    if (!firstMeasurement_) return;
    FirstMeasurement& measurement = *firstMeasurement_;
    if (const auto* one = std::get_if<StorageInventoryUpdate::Bucket>(&update.value)) {
        replaceBucket(measurement.working, one->bucket);
        removePending({one->bucket.id});
        setDashboard(measurement.working, measurement.usedBytes, measurement.insights);
        return;
    }

    const auto& finished = std::get<StorageInventoryUpdate::Finished>(update.value);
    const std::vector<StorageCategoryBucket> measured = withoutSystem(finished.buckets);
    const qint64 usedBytes = measurement.usedBytes;
    const std::shared_ptr<const ConsultantBreakdown> insights = measurement.insights;
    firstMeasurement_.reset();

    cachedMeasurable_ = measured;
    cacheCapturedAt_ = now();
    setLoadingInventory(false);
    setPendingBucketIDs({});
    setDashboard(measured, usedBytes, insights);
    reconcileSelectedBucket(measured);
    save({*cacheCapturedAt_, usedBytes, measured});
    // Changes seen while the first measurement ran are measured now that there is a cache.
    if (!dirtyBucketIDs_.isEmpty()) scheduleDirtyReindex();
}

void HomeViewModel::applyCleanupInsights(CleanupGroups cleanupGroups)
{
    if (!cachedMeasurable_ && !dashboard_) return;
    buildInsights(std::move(cleanupGroups), usedBytesOf(volume_));
}

// ---- derived values

std::optional<StorageCategoryBucket> HomeViewModel::bucketWithID(const QString& id) const
{
    if (!dashboard_) return std::nullopt;
    for (const StorageCategoryBucket& bucket : dashboard_->buckets) {
        if (bucket.id == id) return bucket;
    }
    return std::nullopt;
}

std::optional<StorageCategoryBucket> HomeViewModel::inspectedBucket(const QString& id) const
{
    std::optional<StorageCategoryBucket> bucket = bucketWithID(id);
    if (!bucket) return bucket;
    // Only folders that are there, by the rule the watcher and the sizer follow for a link.
    std::erase_if(bucket->paths, [this](const QString& path) { return !RootFolder::resolve(path, services_.places.home); });
    return bucket;
}

std::vector<ConsultantCategorySummary> HomeViewModel::shortcutsForBucket(const StorageCategoryBucket& bucket) const
{
    return bucketShortcuts(bucket).categories;
}

BucketFindings::Shortcuts HomeViewModel::bucketShortcuts(const StorageCategoryBucket& bucket) const
{
    if (!bucketFindings_) return {};
    const auto found = bucketFindings_->find(bucket.id);
    return found == bucketFindings_->end() ? BucketFindings::Shortcuts{} : found->second;
}

std::vector<StorageSegment> HomeViewModel::volumeSegments() const
{
    return {
        {QStringLiteral("used"), LocalizedStrings::text(LocalizedStrings::homeUsed), usedBytesOf(volume_),
         NamedColor::VessaWarning, false},
        {QStringLiteral("available"), LocalizedStrings::text(LocalizedStrings::homeFree), volume_.availableBytes,
         NamedColor::VessaAccentGreen, false},
    };
}

// ---- watching

void HomeViewModel::startWatching()
{
    if (watcher_) return;
    if (services_.isBackgroundRefreshEnabled && !services_.isBackgroundRefreshEnabled()) return;
    watchRootMap_ = StorageInventoryService::watchRoots(*services_.locations);
    // Missing roots are handed over too: the stream watches for them to appear.
    QStringList roots;
    for (const auto& [root, id] : watchRootMap_) roots.push_back(root);
    if (roots.isEmpty()) return;
    FileEventStreamFactory makeStream = services_.makeStream;
    if (!makeStream) makeStream = InotifyEventStream::factory({std::nullopt, services_.places.home, {}});
    // The handler runs on the watcher's queue: it only hands the paths to the main thread.
    watcher_ = std::make_unique<FileSystemWatcher>(
        roots, kWatcherLatency,
        [post = queuedPoster(this), this](const QSet<QString>& paths) {
            post([this, paths] { markDirtyPaths(paths); });
        },
        std::move(makeStream));
    watcher_->setIgnoredPaths(ownFolders_);
    watcher_->start();
}

bool HomeViewModel::isOwnPath(const QString& path) const
{
    return std::any_of(ownFolders_.begin(), ownFolders_.end(), [&path](const QString& folder) {
        return path == folder || path.startsWith(folder + QLatin1Char('/'));
    });
}

std::optional<QString> HomeViewModel::bucketForPath(const std::vector<std::pair<QString, QString>>& rootMap,
                                                    QString path)
{
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    for (const auto& [root, id] : rootMap) {
        if (path == root || path.startsWith(root + QLatin1Char('/'))) return id;
    }
    return std::nullopt;
}

void HomeViewModel::markDirtyPaths(const QSet<QString>& paths)
{
    bool anyOutside = false;
    for (const QString& path : paths) {
        // Our own saves (storage-inventory.json among them) are not the user's changes.
        if (isOwnPath(path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path)) continue;
        anyOutside = true;
        if (const auto id = bucketForPath(watchRootMap_, path)) dirtyBucketIDs_.insert(*id);
    }
    if (anyOutside && !dirtyBucketIDs_.isEmpty()) scheduleDirtyReindex();
}

// ---- re-measure

void HomeViewModel::cancelReindex()
{
    if (!reindex_) return;
    Reindex cancelled = std::move(*reindex_);
    reindex_.reset();
    if (cancelled.timer) cancelled.timer->cancel();
    if (cancelled.stream) {
        cancelled.stream->cancel();
        removePending(cancelled.ids);
    }
    // What it took and did not finish is still to be measured. The wait counts from now: an
    // old first-change time would start the next re-measure at once.
    const QSet<QString> unfinished = cancelled.ids - cancelled.done;
    if (unfinished.isEmpty()) return;
    dirtyBucketIDs_.unite(unfinished);
    if (!firstDirtyAt_) firstDirtyAt_ = now();
}

void HomeViewModel::scheduleDirtyReindex()
{
    if (!firstDirtyAt_) firstDirtyAt_ = now();
    // A re-measure under way runs to its end and is saved; what changed meanwhile stays dirty
    // and is scheduled when it ends.
    if (isRemeasuring()) return;
    cancelReindex();
    const qint64 elapsed = firstDirtyAt_->msecsTo(now());
    auto delay =
        std::clamp(kDebounceLongest - std::chrono::milliseconds(elapsed), std::chrono::milliseconds(0), kDebounceQuiet);
    if (lastRemeasureStartedAt_) {
        const auto sinceLast = std::chrono::milliseconds(lastRemeasureStartedAt_->msecsTo(now()));
        delay = std::max(delay, kRemeasureSpacing - sinceLast);
    }
    reindex_.emplace();
    reindex_->timer = services_.timers->after(delay, [this] { onDirtyDebounceFired(); });
}

void HomeViewModel::onDirtyDebounceFired()
{
    if (!reindex_) return;
    // Without a cache there is nothing to update: the dirty buckets wait for the first
    // measurement, which schedules them when it ends.
    if (!cachedMeasurable_) {
        reindex_.reset();
        return;
    }
    const QSet<QString> ids = dirtyBucketIDs_;
    reindex_->firstDirtyAt = firstDirtyAt_;
    dirtyBucketIDs_.clear();
    firstDirtyAt_.reset();
    remeasureDirtyBuckets(ids);
}

void HomeViewModel::scheduleFullReindex()
{
    cancelReindex();
    Reindex next;
    next.ids = dirtyBucketIDs_.isEmpty() ? measurableIDs() : dirtyBucketIDs_;
    next.firstDirtyAt = firstDirtyAt_;
    dirtyBucketIDs_.clear();
    firstDirtyAt_.reset();
    reindex_ = std::move(next);
    reindex_->timer = services_.timers->after(kFullReindexDelay, [this] {
        if (reindex_) remeasureDirtyBuckets(reindex_->ids);
    });
}

void HomeViewModel::remeasureDirtyBuckets(QSet<QString> ids)
{
    if (!reindex_) return;
    reindex_->timer.reset();
    if (ids.isEmpty()) {
        reindex_.reset();
        return;
    }
    if (ids.intersects(measurableIDs())) ids.insert(kSystemID);
    reindex_->ids = ids;
    reindex_->done.clear();
    lastRemeasureStartedAt_ = now();
    insertPending(ids);

    const DiskVolumeInfo reading = services_.volumeReader->read();
    setVolume(reading);
    reindex_->usedBytes = usedBytesOf(reading);
    reindex_->working =
        cachedMeasurable_ ? *cachedMeasurable_ : StorageInventoryService::placeholderBuckets(*services_.locations);
    reindex_->stream = StorageInventoryService::measureBuckets(
        std::vector<QString>(ids.begin(), ids.end()), *services_.locations, services_.sizer, queuedPoster(this),
        [this](StorageBucketMeasurement measurement) { onBucketRemeasured(std::move(measurement)); },
        [this] { onRemeasureFinished(); });
}

void HomeViewModel::onBucketRemeasured(StorageBucketMeasurement measurement)
{
    if (!reindex_) return;
    if (measurement.bucket && replaceBucket(reindex_->working, *measurement.bucket)) {
        cachedMeasurable_ = reindex_->working;
        setDashboard(reindex_->working, reindex_->usedBytes, lastCleanupInsights_);
    }
    reindex_->done.insert(measurement.id);
    removePending({measurement.id});
}

void HomeViewModel::onRemeasureFinished()
{
    if (!reindex_) return;
    const Reindex finished = std::move(*reindex_);
    reindex_.reset();
    cacheCapturedAt_ = now();
    save({*cacheCapturedAt_, finished.usedBytes, finished.working});
    setDashboard(finished.working, usedBytesOf(volume_), lastCleanupInsights_);
    removePending(finished.ids);
    // Changes reported while it ran are measured next.
    if (!dirtyBucketIDs_.isEmpty()) scheduleDirtyReindex();
}

}  // namespace vessa
