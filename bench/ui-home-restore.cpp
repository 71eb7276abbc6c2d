// Home over a restored scan cache of many items in one group, offscreen:
//
//   vessa-ui-home-restore make WORK [ITEMS]   WORK/stores/scan-cache.json with ITEMS items
//                                             (1,000,000 by default) in the one group of project
//                                             artifacts, and a fresh storage-inventory.json
//   vessa-ui-home-restore run WORK            the cleanup and Home view models as the
//                                             application makes them, with the Home screen on
//                                             show, from the cleanup model's construction until
//                                             the restored list's insights are on the screen
//                                             and 200 ms more
//
// A 1 ms heartbeat on the main thread records the longest gap between its ticks and the most
// main-thread processor time spent inside one gap. Goal: no gap over 50 ms.

#include "CleanupListRig.h"

#include "model/StorageInventoryStore.h"
#include "platform/Locations.h"
#include "engine/StorageInventoryService.h"
#include "ui/screens/ApplicationActivation.h"
#include "ui/screens/HomeView.h"
#include "viewmodels/HomeViewModel.h"

#include <QDir>

#include <cstdio>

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

int make(const QString& work, int items)
{
    const QString home = work + QStringLiteral("/home");
    QDir().mkpath(home);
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
        const QString path = QStringLiteral("%1/code/team-%2/project-%3/deps-%3").arg(home).arg(i % 100).arg(i);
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
    return insightsShown() ? 0 : 1;
}
