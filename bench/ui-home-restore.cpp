// Home over a restored scan cache of many items in one group, offscreen:
//
//   vessa-ui-home-restore make WORK [ITEMS]   WORK/stores/scan-cache.json with ITEMS items
//                                             (1,000,000 by default) in the one group of project
//                                             artifacts, and a fresh storage-inventory.json
//   vessa-ui-home-restore run WORK            the cleanup and Home view models as the
//                                             application makes them, with the Home screen on
//                                             show, from the cleanup model's construction until
//                                             the restored list's insights are on the screen
//                                             and 200 ms more; then, with the inspector wired
//                                             as the window wires it, the bucket whose folder
//                                             holds the items is selected, its buckets are
//                                             re-measured and the cleanup list changes twice
//
// A 1 ms heartbeat on the main thread records the longest gap between its ticks and the most
// main-thread processor time spent inside one gap. Goal: no gap over 50 ms in either stretch,
// and the resident memory once the last list change has settled within 10% of that once the
// restore has settled.

#include "CleanupListRig.h"

#include "model/StorageInventoryStore.h"
#include "platform/Locations.h"
#include "engine/StorageInventoryService.h"
#include "ui/screens/ApplicationActivation.h"
#include "ui/screens/BucketDetailView.h"
#include "ui/screens/HomeView.h"
#include "viewmodels/HomeViewModel.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

using namespace vessa;
using namespace vessa::bench;

namespace {

class FixedVolume final : public DiskVolumeReading {
public:
    DiskVolumeInfo read() const override
    {
        return {1'000'000'000'000, 250'000'000'000, QStringLiteral("Disk"), AvailableSpaceMetric::standard};
    }
};

// The stored buckets are fresh: nothing is measured while the benchmark runs.
class NoSizing final : public StoragePathSizing {
public:
    qint64 size(const FileUrl&) const override { return 0; }
    qint64 size(const FileUrl&, std::stop_token) const override { return 0; }
};

// The items lie in a folder of the library bucket (~/.local on Linux).
QString itemsFolder(const QString& home)
{
    return home + QStringLiteral("/.local/share/code");
}

int make(const QString& work, int items)
{
    const QString home = work + QStringLiteral("/home");
    QDir().mkpath(itemsFolder(home));
    QDir().mkpath(home + QStringLiteral("/.cache"));
    QDir().mkpath(work + QStringLiteral("/stores"));
    CleanupGroup group;
    group.id = QStringLiteral("project.artifacts");
    group.title = QStringLiteral("Project artifacts");
    group.icon = QStringLiteral("shippingbox");
    group.section = CleanupSection::development();
    group.providerID = CleanupProviderID{QStringLiteral("projects")};
    group.items.reserve(std::size_t(items));
    for (int i = 0; i < items; ++i) {
        // Not named like an artifact folder ("node_modules"): the restore's naming of those
        // appends to texts that share the group's one block of characters, and each such append
        // copies the whole block, which a list this long does not live through.
        const QString path = QStringLiteral("%1/team-%2/project-%3/deps-%3").arg(itemsFolder(home)).arg(i % 100).arg(i);
        group.items.push_back(ScannableItem::atPath(path, 4096 + (qint64(i) * 7919) % 50'000'000, true,
                                                    EnrichmentKey{QStringLiteral("url:") + path}));
    }
    ScanCacheSnapshot snapshot;
    snapshot.scanDate = QDateTime::currentDateTimeUtc();
    snapshot.groups.push_back(std::move(group));
    QFile::remove(work + QStringLiteral("/stores/enrichment-cache.json"));
    if (!ScanCacheStore(work + QStringLiteral("/stores/scan-cache.json")).save(snapshot)) return 1;
    std::printf("made a scan cache of %d items in one group under %s\n", items, qPrintable(work));
    return 0;
}

StorageInventorySnapshot freshBuckets(const Locations& locations)
{
    StorageInventorySnapshot snapshot;
    snapshot.capturedAt = QDateTime::currentDateTimeUtc();
    snapshot.volumeUsedBytes = 750'000'000'000;
    snapshot.buckets = StorageInventoryService::placeholderBuckets(locations);
    for (auto& bucket : snapshot.buckets) bucket.bytes = 100'000'000'000;
    return snapshot;
}

// A small group of a cleanup list that changes after the restore: a few items under a folder.
CleanupGroup smallGroup(const QString& id, const QString& folder, int items)
{
    CleanupGroup group;
    group.id = id;
    group.title = id;
    group.icon = QStringLiteral("archivebox");
    group.section = CleanupSection::caches();
    group.providerID = CleanupProviderID{QStringLiteral("caches")};
    for (int i = 0; i < items; ++i) {
        const QString path = QStringLiteral("%1/entry-%2").arg(folder).arg(i);
        group.items.push_back(
            ScannableItem::atPath(path, 1'000'000 + i, true, EnrichmentKey{QStringLiteral("url:") + path}));
    }
    return group;
}

// The bucket one of whose folders is the longest to hold the path.
std::optional<QString> bucketHolding(const StorageDashboard& dashboard, const QString& path)
{
    std::optional<QString> found;
    qsizetype longest = -1;
    for (const auto& bucket : dashboard.buckets) {
        for (const QString& folder : bucket.paths) {
            if (folder.size() > longest && path.startsWith(folder + QLatin1Char('/'))) {
                longest = folder.size();
                found = bucket.id;
            }
        }
    }
    return found;
}

// The inspector beside Home, as the window builds it: the selected bucket's panel, made again on
// every change of the selection, the dashboard or the buckets' findings.
class Inspector {
public:
    explicit Inspector(HomeViewModel& home) : home_(home)
    {
        panel_.resize(380, 900);
        layout_ = new QVBoxLayout(&panel_);
        QObject::connect(&home, &HomeViewModel::selectedBucketIDChanged, [this] { update(); });
        QObject::connect(&home, &HomeViewModel::dashboardChanged, [this] { update(); });
        QObject::connect(&home, &HomeViewModel::bucketFindingsChanged, [this] { showFindings(); });
        QObject::connect(&home, &HomeViewModel::awaitingBucketFindingsChanged, [this] { showFindings(); });
        panel_.show();
    }
    // The categories it shows as found in the bucket.
    int shownCategories() const
    {
        return content_ ? int(content_->findChildren<QLabel*>(QStringLiteral("inspectorSummary")).size()) : 0;
    }
    int updates() const { return updates_; }

private:
    // As the window does: the bucket shown as it was keeps its panel, and only what was found
    // in it changes.
    void update()
    {
        ++updates_;
        std::optional<StorageCategoryBucket> bucket;
        if (home_.selectedBucketID() && home_.dashboard()) bucket = home_.inspectedBucket(*home_.selectedBucketID());
        if (content_ && bucket && bucket == shown_) {
            showFindings();
            return;
        }
        delete content_;
        content_ = nullptr;
        shown_.reset();
        if (!bucket) return;
        content_ = new BucketDetailView(*bucket, {}, &panel_);
        shown_ = bucket;
        showFindings();
        layout_->addWidget(content_);
        content_->show();
    }
    void showFindings()
    {
        if (!content_ || !shown_) return;
        ++updates_;
        if (home_.isAwaitingBucketFindings()) {
            content_->setWorkingOut();
        } else {
            content_->setFindings(home_.bucketShortcuts(*shown_));
        }
    }

    HomeViewModel& home_;
    QWidget panel_;
    QVBoxLayout* layout_ = nullptr;
    BucketDetailView* content_ = nullptr;
    std::optional<StorageCategoryBucket> shown_;
    int updates_ = 0;
};

void pumpUntil(const std::function<bool()>& done, double patienceMs = 600'000)
{
    Stopwatch waited;
    while (!done() && waited.wallMs() < patienceMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void pumpFor(double ms)
{
    Stopwatch waited;
    while (waited.wallMs() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

}  // namespace

int main(int argc, char** argv)
{
    OffscreenApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: vessa-ui-home-restore make|run WORK [ITEMS]\n");
        return 2;
    }
    const QString work = QDir(args[2]).absolutePath();
    if (args[1] == QLatin1String("make")) return make(work, args.size() > 3 ? args[3].toInt() : 1'000'000);

    const QString home = work + QStringLiteral("/home");
    const QString stores = work + QStringLiteral("/stores");
    HomeViewModel::Services homeServices;
    homeServices.places = HomePlaces::at(home);
    homeServices.locations = std::make_shared<Locations>(homeServices.places, Locations::Environment{});
    homeServices.volumeReader = std::make_shared<FixedVolume>();
    homeServices.store = std::make_shared<StorageInventoryStore>(stores + QStringLiteral("/storage-inventory.json"));
    homeServices.store->save(freshBuckets(*homeServices.locations));
    homeServices.sizer = std::make_shared<NoSizing>();
    homeServices.clock = SystemClock::shared();
    homeServices.timers = QtTimers::shared();

    Stopwatch timer;
    ModelRig rig(stores, {}, home, /*waitForRestore=*/false);
    CleanupViewModel& cleanup = *rig.model;
    HomeViewModel homeModel(homeServices);
    ApplicationActivation activation;
    HomeView view(cleanup, homeModel, activation);
    view.resize(960, 900);
    view.show();
    // The window's first exposure and paint are over before the heartbeat starts: the gaps
    // counted are those while the restore runs on its worker, lands, and its insights follow.
    Stopwatch settling;
    while (settling.wallMs() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!cleanup.isRestoring()) {
        std::fprintf(stderr, "the restore ended before the heartbeat started\n");
        return 1;
    }
    Heartbeat heartbeat;
    heartbeat.start();
    const double beatFrom = timer.wallMs();
    double restoredAt = 0;
    QObject::connect(&cleanup, &CleanupViewModel::isRestoringChanged, [&] {
        if (!cleanup.isRestoring()) restoredAt = timer.wallMs();
    });

    auto insightsShown = [&] {
        const auto& dashboard = homeModel.dashboard();
        return !cleanup.isRestoring() && !homeModel.isBuildingInsights() && dashboard && dashboard->cleanupInsights &&
               dashboard->cleanupInsights->explainedBytes > 0;
    };
    while (!insightsShown() && timer.wallMs() < 600'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double shownAt = timer.wallMs();
    Stopwatch after;
    while (after.wallMs() < 200) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    heartbeat.stop();

    qsizetype items = 0;
    for (const auto& group : cleanup.groups()) items += qsizetype(group.items.size());
    const auto& insights = homeModel.dashboard()->cleanupInsights;
    const Resident memory = resident();
    std::printf(
        "restore of %lld items: landed %.2f s in, insights on Home %.2f s in (explained %lld bytes in %zu "
        "categories); from %.2f s in: longest main-thread gap %.1f ms (ending %.2f s in), %d gaps over "
        "16 ms, most main-thread work in one gap %.1f ms (ending %.2f s in); peak memory %.0f MiB\n",
        qlonglong(items), restoredAt / 1000, shownAt / 1000, insights ? qlonglong(insights->explainedBytes) : -1LL,
        insights ? insights->categories.size() : std::size_t(0), beatFrom / 1000, heartbeat.longestMs(),
        (beatFrom + heartbeat.longestEndMs()) / 1000, heartbeat.gapsOverFrame(), heartbeat.busiestMs(),
        (beatFrom + heartbeat.busiestEndMs()) / 1000, memory.peakMiB);
    if (!insightsShown()) return 1;

    // With a bucket selected: the one whose folder holds the items, shown in the inspector.
    const auto selected = bucketHolding(*homeModel.dashboard(), itemsFolder(home) + QStringLiteral("/x"));
    if (!selected) {
        std::fprintf(stderr, "no bucket holds %s\n", qPrintable(itemsFolder(home)));
        return 1;
    }
    Inspector inspector(homeModel);
    homeModel.startWatching();
    pumpFor(200);
    const Resident restoreSettled = resident();
    // The inspector shows the findings of the list the dashboard shows, and nothing is left to
    // work out.
    auto findingsShown = [&] { return !homeModel.isBuildingInsights() && inspector.shownCategories() > 0; };
    Stopwatch stretch;
    heartbeat.start();
    homeModel.setSelectedBucketID(*selected);
    pumpUntil(findingsShown);
    const double selectedShownAt = stretch.wallMs();
    if (!findingsShown()) {
        std::fprintf(stderr, "the inspector never showed the bucket's findings\n");
        return 1;
    }
    pumpFor(200);

    // A change under the bucket's folder, as the watcher reports it: its re-measure starts once
    // the changes have been quiet for a while.
    const double remeasureFrom = stretch.wallMs();
    bool remeasureStarted = false;
    const auto watch = QObject::connect(&homeModel, &HomeViewModel::pendingBucketIDsChanged, [&] {
        remeasureStarted = remeasureStarted || !homeModel.pendingBucketIDs().isEmpty();
    });
    homeModel.markDirtyPaths({itemsFolder(home) + QStringLiteral("/team-1/changed")});
    pumpUntil([&] { return remeasureStarted && !homeModel.isRemeasuring() && homeModel.pendingBucketIDs().isEmpty(); },
              60'000);
    QObject::disconnect(watch);
    if (!remeasureStarted) {
        std::fprintf(stderr, "the re-measure never started\n");
        return 1;
    }
    const double remeasureTook = stretch.wallMs() - remeasureFrom;
    pumpFor(200);

    // Two changes of the cleanup list, as a scan streaming groups in makes them: each rebuilds
    // the insights, and the inspector follows.
    const QString folders[] = {home + QStringLiteral("/.cache/npm"),
                               home + QStringLiteral("/.local/share/Trash/files")};
    const QString ids[] = {QStringLiteral("cache.npm"), QStringLiteral("trash")};
    double changeTook[2] = {0, 0};
    for (int change = 0; change < 2; ++change) {
        const double from = stretch.wallMs();
        cleanup.appendGroup(smallGroup(ids[change], folders[change], 50));
        pumpUntil(findingsShown);
        changeTook[change] = stretch.wallMs() - from;
        pumpFor(200);
    }
    // What the changes let go is freed on other threads: the memory is read once they are done.
    pumpFor(1000);
    heartbeat.stop();
    const Resident changesSettled = resident();
    std::printf(
        "with a bucket selected: longest main-thread gap %.1f ms (ending %.2f s in), %d gaps over 16 ms, most "
        "main-thread work in one gap %.1f ms (ending %.2f s in); resident memory %.0f MiB once the restore "
        "settled, %.0f MiB once the last change settled (%+.1f%%), peak %.0f MiB; findings of %d categories shown "
        "%.2f s after the selection, a re-measure took %.2f s, the list changes %.2f and %.2f s to their findings "
        "(%d inspector updates)\n",
        heartbeat.longestMs(), heartbeat.longestEndMs() / 1000, heartbeat.gapsOverFrame(), heartbeat.busiestMs(),
        heartbeat.busiestEndMs() / 1000, restoreSettled.nowMiB, changesSettled.nowMiB,
        100 * (changesSettled.nowMiB - restoreSettled.nowMiB) / restoreSettled.nowMiB, changesSettled.peakMiB,
        inspector.shownCategories(), selectedShownAt / 1000, remeasureTook / 1000, changeTook[0] / 1000,
        changeTook[1] / 1000, inspector.updates());
    return findingsShown() ? 0 : 1;
}
