#pragma once

// What the cleanup-list benchmarks share: a synthetic list, a model with stores in a scratch
// folder and an executor that deletes nothing, and a stopwatch of wall-clock and main-thread
// processor time.

#include "ai/EnrichmentStore.h"
#include "engine/CleanupExecuting.h"
#include "engine/DiskVolumeService.h"
#include "model/DemotedPathsStore.h"
#include "model/ScanCacheStore.h"
#include "platform/Clock.h"
#include "platform/HomePlaces.h"
#include "platform/MemoryPolicy.h"
#include "platform/UserDefaults.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/DemonstrationServices.h"
#include "ui/components/Motion.h"
#include "ui/components/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace vessa::bench {

class NoExecutor final : public CleanupExecuting {
public:
    qint64 deleteItem(const ScannableItem&) override { return 0; }
};

// groupCount groups in six sections; the first holds bigGroupItems items, the others share the
// rest of itemCount evenly.
inline std::vector<CleanupGroup> syntheticList(int groupCount, int itemCount, int bigGroupItems)
{
    const CleanupSection sections[] = {CleanupSection::caches(),    CleanupSection::development(),
                                       CleanupSection::downloads(), CleanupSection::apps(),
                                       CleanupSection::installers(), CleanupSection::system()};
    std::vector<CleanupGroup> groups;
    const int others = groupCount - 1;
    const int rest = itemCount - bigGroupItems;
    int next = 0;
    for (int g = 0; g < groupCount; ++g) {
        CleanupGroup group;
        group.id = QStringLiteral("group-%1").arg(g);
        group.title = QStringLiteral("Group %1").arg(g);
        group.icon = QStringLiteral("shippingbox");
        group.section = sections[g % 6];
        group.subtitle = QStringLiteral("many items");
        const int count = g == 0 ? bigGroupItems : rest / others + (g <= rest % others ? 1 : 0);
        group.items.reserve(size_t(count));
        for (int i = 0; i < count; ++i, ++next) {
            ScannableItem item;
            item.id = QStringLiteral("/home/user/projects/project-%1/node_modules/package-%2").arg(g).arg(next);
            item.url = item.id;
            item.name = QStringLiteral("package-%1").arg(next);
            item.size = 1000 + (qint64(next) * 7919) % 5'000'000;
            item.isDirectory = true;
            item.enrichmentKey = EnrichmentKey{QStringLiteral("url:") + item.id};
            group.items.push_back(std::move(item));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// The application as the screen benchmarks run it: its memory policy, offscreen, one font, the
// light theme, no motion. Made before anything else in main.
class OffscreenApplication {
public:
    OffscreenApplication(int& argc, char** argv)
        : app_((MemoryPolicy::returnLargeBlocksToTheSystem(), qputenv("QT_QPA_PLATFORM", "offscreen"), argc), argv)
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        Theme::apply(Appearance::light);
        Motion::setEnabled(false);
    }

private:
    QApplication app_;
};

// A model as the application makes it, over stores in a folder (a scratch one by default);
// the constructor returns once the model's restore of that folder's scan cache has ended,
// unless told not to wait.
struct ModelRig {
    QTemporaryDir scratch;
    CleanupViewModel::Services services;
    std::unique_ptr<CleanupViewModel> model;

    // scanEngine: the engine each scan runs, made for the home folder's places; empty: the
    // application's.
    explicit ModelRig(QString stores = {}, std::shared_ptr<CleanupExecuting> executor = {}, QString home = {},
                      bool waitForRestore = true, std::function<ScanEngine(const HomePlaces&)> scanEngine = {})
    {
        if (stores.isEmpty()) stores = scratch.path();
        services.places = HomePlaces::at(home.isEmpty() ? scratch.path() : home);
        if (scanEngine)
            services.scanEngineFactory = [scanEngine, places = services.places] { return scanEngine(places); };
        services.clock = SystemClock::shared();
        services.timers = QtTimers::shared();
        services.userDefaults = std::make_shared<UserDefaults>();
        services.volumeReader = std::make_shared<DiskVolumeService>(services.places);
        services.isEnrichmentAvailable = [] { return false; };
        services.isReviewAvailable = [] { return false; };
        const QDir folder(stores);
        model = std::make_unique<CleanupViewModel>(
            executor ? std::move(executor) : std::make_shared<NoExecutor>(),
            std::make_shared<ScanCacheStore>(folder.filePath(QStringLiteral("scan-cache.json"))),
            std::make_shared<EnrichmentStore>(folder.filePath(QStringLiteral("enrichment-cache.json"))),
            std::make_shared<DemotedPathsStore>(folder.filePath(QStringLiteral("demoted-paths.json"))),
            std::make_shared<SilentNotifier>(), services);
        while (waitForRestore && model->isRestoring()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

// Wall-clock and main-thread CPU time of one stretch of work: the machine is shared, and the
// CPU time shows what the work itself costs when other processes take turns on the cores.
class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart()
    {
        wall_.start();
        cpu_ = threadCpuNs();
    }
    double wallMs() const { return double(wall_.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return double(threadCpuNs() - cpu_) / 1e6; }

private:
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    QElapsedTimer wall_;
    qint64 cpu_ = 0;
};

// Median and worst of a set of timings.
struct Spread {
    double median = 0;
    double worst = 0;
};
inline Spread spread(std::vector<double> values)
{
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// Ticks every millisecond on the main thread and keeps the longest gap between two ticks, and
// the most main-thread processor time spent inside one gap.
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
        longest_ = busiest_ = busiestEnd_ = longestEnd_ = 0;
        overFrame_ = 0;
        since_.restart();
        last_.restart();
        timer_.start();
    }
    void stop()
    {
        tick();
        timer_.stop();
    }
    double longestMs() const { return longest_; }
    double busiestMs() const { return busiest_; }
    // When the gap with the most work ended, from the start, so that it can be told apart from
    // the delete's start and end.
    double busiestEndMs() const { return busiestEnd_; }
    double longestEndMs() const { return longestEnd_; }
    // Gaps longer than a frame at 60 Hz.
    int gapsOverFrame() const { return overFrame_; }

private:
    void tick()
    {
        const double gap = last_.wallMs();
        if (gap > longest_) {
            longest_ = gap;
            longestEnd_ = since_.wallMs();
        }
        if (gap > 16) ++overFrame_;
        if (last_.cpuMs() > busiest_) {
            busiest_ = last_.cpuMs();
            busiestEnd_ = since_.wallMs();
        }
        last_.restart();
    }
    QTimer timer_;
    Stopwatch last_;
    Stopwatch since_;
    double longest_ = 0;
    double busiest_ = 0;
    double busiestEnd_ = 0;
    double longestEnd_ = 0;
    int overFrame_ = 0;
};

// The process's resident memory now and at its peak, in MiB, as the kernel counts it.
struct Resident {
    double nowMiB = 0;
    double peakMiB = 0;
};
inline Resident resident()
{
    Resident figures;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return figures;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        if (parts[0] == "VmRSS:") figures.nowMiB = parts[1].toDouble() / 1024;
        if (parts[0] == "VmHWM:") figures.peakMiB = parts[1].toDouble() / 1024;
    }
    return figures;
}

}  // namespace vessa::bench
