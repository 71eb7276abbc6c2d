// vessa-responsiveness --home DIR --work DIR: how long the main thread goes without running
// while the cleanup view model (real engine, real executor) scans DIR, restores a scan cache of
// 20,000 items and deletes 10,000 selected items. A 1 ms heartbeat timer on the main thread
// records the gaps between its ticks; the three longest of each stretch are printed, and the
// three largest amounts of main-thread processor time spent inside one gap (on a busy machine a
// gap also holds time the thread waited for a processor; the processor time is our own work).
// WORK is an
// empty folder of our own: the stores and the items to delete are made there. Goal: no gap
// longer than 16 ms (one frame).

#include "ai/EnrichmentStore.h"
#include "engine/DiskVolumeService.h"
#include "engine/SystemCleanupExecutor.h"
#include "model/DemotedPathsStore.h"
#include "model/ScanCacheStore.h"
#include "platform/Clock.h"
#include "platform/HomePlaces.h"
#include "platform/UserDefaults.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/DemonstrationServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace vessa;

namespace {

constexpr int restoredItems = 20'000;
constexpr int deletedItems = 10'000;

// Processor time of the calling thread, in milliseconds.
double threadMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Gaps {
    std::vector<double> wall;  // the three longest, in ms
    std::vector<double> busy;  // the three largest processor times inside one gap, in ms
};

std::vector<double> longestThree(std::vector<double> values)
{
    std::sort(values.begin(), values.end(), std::greater<>());
    values.resize(std::min<std::size_t>(values.size(), 3));
    return values;
}

// Ticks every millisecond and keeps the gaps between ticks while a stretch runs.
class Heartbeat {
public:
    Heartbeat()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        gaps_.clear();
        busy_.clear();
        clock_.start();
        last_ = 0;
        lastBusy_ = threadMillis();
        timer_.start();
    }
    Gaps stop()
    {
        tick();
        timer_.stop();
        return {longestThree(gaps_), longestThree(busy_)};
    }

private:
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        const double busy = threadMillis();
        gaps_.push_back(double(now - last_) / 1e6);
        busy_.push_back(busy - lastBusy_);
        last_ = now;
        lastBusy_ = busy;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double lastBusy_ = 0;
    std::vector<double> gaps_;
    std::vector<double> busy_;
};

// Runs the event loop until done() holds.
void runUntil(const std::function<bool()>& done)
{
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void report(const char* stretch, const Gaps& gaps, qint64 millis)
{
    std::printf("%-8s %7lld ms  longest gaps:", stretch, static_cast<long long>(millis));
    for (double gap : gaps.wall) std::printf(" %.1f", gap);
    std::printf(" ms; most work in one gap:");
    for (double busy : gaps.busy) std::printf(" %.1f", busy);
    std::printf(" ms%s\n", !gaps.busy.empty() && gaps.busy.front() > 16.0 ? "  (over one frame)" : "");
}

struct World {
    QString work;
    HomePlaces places;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();

    std::unique_ptr<CleanupViewModel> make()
    {
        CleanupViewModel::Services services;
        services.places = places;
        services.clock = SystemClock::shared();
        services.timers = QtTimers::shared();
        services.userDefaults = defaults;
        services.volumeReader = std::make_shared<DiskVolumeService>(places);
        const QDir dir(work);
        return std::make_unique<CleanupViewModel>(
            std::make_shared<SystemCleanupExecutor>(places),
            std::make_shared<ScanCacheStore>(dir.filePath("scan-cache.json")),
            std::make_shared<EnrichmentStore>(dir.filePath("enrichment-cache.json")),
            std::make_shared<DemotedPathsStore>(dir.filePath("demoted-paths.json")), std::make_shared<SilentNotifier>(),
            services);
    }
};

CleanupGroup syntheticGroup(const QString& id, const QString& folder, int first, int count)
{
    CleanupGroup group;
    group.id = id;
    group.title = id;
    group.icon = "folder";
    group.section = CleanupSection::caches();
    group.providerID = {"cache"};
    group.baselineSafety = Safety::seguro;
    for (int n = first; n < first + count; ++n) {
        const QString path = folder + QStringLiteral("/item-%1").arg(n, 5, 10, QLatin1Char('0'));
        group.items.push_back(
            {path, path.section('/', -1), path, 4096, true, EnrichmentKey{"url:" + path}, std::nullopt, {}});
    }
    return group;
}

std::vector<CleanupGroup> syntheticList(const QString& folder, int items)
{
    std::vector<CleanupGroup> groups;
    const int perGroup = 500;
    for (int first = 0; first < items; first += perGroup)
        groups.push_back(syntheticGroup(QStringLiteral("cache.synthetic%1").arg(first / perGroup), folder, first,
                                        std::min(perGroup, items - first)));
    return groups;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int homeAt = args.indexOf("--home"), workAt = args.indexOf("--work");
    if (homeAt < 0 || homeAt + 1 >= args.size() || workAt < 0 || workAt + 1 >= args.size()) {
        std::fprintf(stderr, "usage: vessa-responsiveness --home DIR --work DIR\n");
        return 2;
    }
    World world{QDir(args[workAt + 1]).absolutePath(), HomePlaces::at(QDir(args[homeAt + 1]).absolutePath())};
    Heartbeat heartbeat;
    QElapsedTimer stretch;

    {  // Nothing to do: the gaps the machine itself causes.
        heartbeat.start();
        stretch.start();
        runUntil([&] { return stretch.elapsed() >= 1000; });
        report("idle", heartbeat.stop(), stretch.elapsed());
    }

    {  // A full scan of the home folder.
        auto model = world.make();
        bool ended = false;
        heartbeat.start();
        stretch.start();
        model->startScan(false, [&] { ended = true; });
        runUntil([&] { return ended; });
        const qint64 millis = stretch.elapsed();
        report("scan", heartbeat.stop(), millis);
        std::fprintf(stderr, "scan: %zu groups, %lld bytes found\n", model->groups().size(),
                     static_cast<long long>(model->foundTotalBytes()));
        model->waitForScanCacheWrites();
    }

    {  // The restore of a scan cache of 20,000 items, from construction until it has ended.
        ScanCacheStore(QDir(world.work).filePath("scan-cache.json"))
            .save(ScanCacheSnapshot{QDateTime::currentDateTimeUtc(),
                                    0,
                                    syntheticList(world.places.home + "/restored", restoredItems),
                                    {},
                                    {},
                                    {}});
        std::unique_ptr<CleanupViewModel> model;
        heartbeat.start();
        stretch.start();
        QTimer::singleShot(5, [&] { model = world.make(); });
        runUntil([&] { return model != nullptr && !model->isRestoring(); });
        QTimer::singleShot(20, [] {});
        runUntil([&] { return stretch.elapsed() > 40; });
        const qint64 millis = stretch.elapsed();
        report("restore", heartbeat.stop(), millis);
        std::fprintf(stderr, "restore: %zu groups, %lld selected\n", model->groups().size(),
                     static_cast<long long>(model->selectedItemIDs().size()));
    }

    {  // The delete of 10,000 selected items, folders made for it under the home folder.
        const QString folder = world.places.home + "/vessa-responsiveness-delete";
        for (int n = 0; n < deletedItems; ++n) {
            const QString path = folder + QStringLiteral("/item-%1").arg(n, 5, 10, QLatin1Char('0'));
            QDir().mkpath(path);
            QFile file(path + "/data");
            if (file.open(QIODevice::WriteOnly)) file.write("x");
        }
        auto model = world.make();
        runUntil([&] { return !model->isRestoring(); });
        model->setGroups(syntheticList(folder, deletedItems));
        model->applyDefaultSelection();
        heartbeat.start();
        stretch.start();
        if (!model->deleteSelected()) return 1;
        runUntil([&] { return model->phase() != CleanupPhase::cleaning(); });
        const qint64 millis = stretch.elapsed();
        report("delete", heartbeat.stop(), millis);
        std::fprintf(stderr, "delete: %s\n", qPrintable(model->cleanupMessage().value_or(QString())));
        model->waitForScanCacheWrites();
        QDir(folder).removeRecursively();
    }
    return 0;
}
