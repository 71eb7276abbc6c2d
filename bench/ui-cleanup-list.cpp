// How fast the cleanup list shows a large scan, opens a large group and scrolls, offscreen:
// a list of 40 groups and 20,000 items shown, a group of 10,000 items opened, and that open
// list scrolled frame by frame. Prints the figures; exits 1 when a target is missed.

#include "ai/EnrichmentStore.h"
#include "engine/CleanupExecuting.h"
#include "engine/DiskVolumeService.h"
#include "model/DemotedPathsStore.h"
#include "model/ScanCacheStore.h"
#include "platform/Clock.h"
#include "platform/HomePlaces.h"
#include "platform/UserDefaults.h"
#include "ui/components/CleanupGroupRow.h"
#include "ui/components/CleanupItemList.h"
#include "ui/components/Motion.h"
#include "ui/components/Theme.h"
#include "ui/screens/CleanupView.h"
#include "viewmodels/CleanupViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <numeric>

using namespace vessa;

namespace {

class NoExecutor final : public CleanupExecuting {
public:
    void deleteItem(const ScannableItem&) override {}
};

// 40 groups in six sections; the first holds 10,000 items, the other 39 share 10,000.
std::vector<CleanupGroup> bigList()
{
    const CleanupSection sections[] = {CleanupSection::caches(),    CleanupSection::development(),
                                       CleanupSection::downloads(), CleanupSection::apps(),
                                       CleanupSection::installers(), CleanupSection::system()};
    std::vector<CleanupGroup> groups;
    int next = 0;
    for (int g = 0; g < 40; ++g) {
        CleanupGroup group;
        group.id = QStringLiteral("group-%1").arg(g);
        group.title = QStringLiteral("Group %1").arg(g);
        group.icon = QStringLiteral("shippingbox");
        group.section = sections[g % 6];
        group.subtitle = QStringLiteral("many items");
        const int count = g == 0 ? 10'000 : (g <= 16 ? 257 : 256);
        for (int i = 0; i < count; ++i, ++next) {
            ScannableItem item;
            item.id = QStringLiteral("/home/user/projects/project-%1/node_modules/package-%2").arg(g).arg(next);
            item.url = item.id;
            item.name = QStringLiteral("package-%1").arg(next);
            item.size = 1000 + (next * 7919) % 5'000'000;
            item.isDirectory = true;
            item.enrichmentKey = EnrichmentKey{QStringLiteral("url:") + item.id};
            group.items.push_back(std::move(item));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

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

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    Theme::apply(Appearance::light);
    Motion::setEnabled(false);

    QTemporaryDir folder;
    CleanupViewModel::Services services;
    services.places = HomePlaces::at(folder.path());
    services.clock = SystemClock::shared();
    services.timers = QtTimers::shared();
    services.userDefaults = std::make_shared<UserDefaults>();
    services.volumeReader = std::make_shared<DiskVolumeService>(services.places);
    services.isEnrichmentAvailable = [] { return false; };
    services.isReviewAvailable = [] { return false; };
    CleanupViewModel model(std::make_shared<NoExecutor>(),
                           std::make_shared<ScanCacheStore>(folder.filePath(QStringLiteral("scan-cache.json"))),
                           std::make_shared<EnrichmentStore>(folder.filePath(QStringLiteral("enrichment-cache.json"))),
                           std::make_shared<DemotedPathsStore>(folder.filePath(QStringLiteral("demoted-paths.json"))),
                           nullptr, services);
    CleanupView view(model, services.timers, nullptr);
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();

    auto groups = bigList();
    qsizetype items = 0;
    for (const auto& group : groups) items += qsizetype(group.items.size());

    // Shown: from the list arriving to the first frame that shows it.
    Stopwatch timer;
    model.setGroups(groups);
    model.setLastScanDate(QDateTime::currentDateTimeUtc());
    model.applyDefaultSelection();
    view.refreshNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view.repaint();
    const double shown = timer.wallMs();
    const double shownCpu = timer.cpuMs();

    // Opening the 10,000-item group, up to the frame that shows its first rows.
    CleanupGroupRow* big = view.rowForGroup(QStringLiteral("group-0"));
    timer.restart();
    big->setExpanded(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view.repaint();
    const double expanded = timer.wallMs();
    const double expandedCpu = timer.cpuMs();

    // Scrolling through the open group, one frame per step of 120 pixels.
    QScrollBar* bar = view.listScrollArea()->verticalScrollBar();
    std::vector<double> frames;
    const int end = std::min(bar->maximum(), big->itemList()->height());
    for (int value = 0; value <= end && frames.size() < 600; value += 120) {
        timer.restart();
        bar->setValue(value);
        view.listScrollArea()->viewport()->repaint();
        frames.push_back(timer.wallMs());
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / double(frames.size());
    const double p95 = sorted[size_t(double(sorted.size() - 1) * 0.95)];
    const double worst = sorted.back();

    // A selection change while the big group is open.
    timer.restart();
    model.clearSelectedItemIDs();
    view.refreshNow();
    view.repaint();
    const double reselected = timer.wallMs();
    const double reselectedCpu = timer.cpuMs();

    // The screen built over a list that is already there, as when Cleanup is first chosen.
    timer.restart();
    {
        CleanupView second(model, services.timers, nullptr);
        second.resize(1000, 700);
        second.show();
        second.refreshNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        second.repaint();
    }
    const double builtOver = timer.wallMs();
    const double builtOverCpu = timer.cpuMs();

    std::printf("screen built over the list and painted: %.1f ms (%.1f ms CPU)\n", builtOver, builtOverCpu);
    std::printf("list of %zu groups and %lld items shown: %.1f ms (%.1f ms CPU) (target 100)\n", groups.size(),
                qlonglong(items), shown, shownCpu);
    std::printf("group of %zu items opened: %.1f ms (%.1f ms CPU) (target 100)\n", big->itemList()->rows().size(),
                expanded, expandedCpu);
    std::printf("scroll repaint over %zu frames: mean %.2f ms, 95th percentile %.2f ms, worst %.2f ms (target 16)\n",
                frames.size(), mean, p95, worst);
    std::printf("selection cleared with the big group open: %.1f ms (%.1f ms CPU)\n", reselected, reselectedCpu);
    return shown <= 100 && expanded <= 100 && worst <= 16 ? 0 : 1;
}
