// How fast the cleanup list shows a large scan, opens a large group and scrolls, offscreen:
// a list of 40 groups and 20,000 items shown, a group of 10,000 items opened, and that open
// list scrolled frame by frame. Prints the figures; exits 1 when a target is missed.

#include "CleanupListRig.h"

#include "engine/ScanEngine.h"
#include "engine/SignificanceEngine.h"
#include "probes/ScanProbe.h"

#include "ui/components/CleanupGroupRow.h"
#include "ui/components/CleanupItemList.h"
#include "ui/screens/CleanupView.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

using namespace vessa;
using namespace vessa::bench;

namespace {

// The stretches a profiler looks at, as functions of their own (callgrind --toggle-collect).
[[gnu::noinline]] void showArrivedList(CleanupViewModel& model, CleanupView& view, std::vector<CleanupGroup> groups)
{
    model.setGroups(std::move(groups));
    model.setLastScanDate(QDateTime::currentDateTimeUtc());
    model.applyDefaultSelection();
    view.refreshNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view.repaint();
}

// A list that arrives as the application's do, worked out on a worker (its index, default
// selection and ratings) and landing while the screen is on show: from the landing to the
// first frame that shows it. Returns wall and CPU milliseconds.
[[gnu::noinline]] std::pair<double, double> showListFromWorker(const std::vector<CleanupGroup>& groups)
{
    QTemporaryDir stores;
    ScanCacheSnapshot snapshot;
    snapshot.scanDate = QDateTime::currentDateTimeUtc();
    snapshot.groups = groups;
    ScanCacheStore(stores.filePath(QStringLiteral("scan-cache.json"))).save(snapshot);
    ModelRig rig(stores.path(), {}, {}, false);
    Stopwatch timer;
    bool landed = false;
    const auto land = [&] {
        if (landed) return;
        landed = true;
        timer.restart();
    };
    QObject::connect(rig.model->enrichmentStore().get(), &EnrichmentStore::entriesChanged, rig.model.get(), land);
    QObject::connect(rig.model.get(), &CleanupViewModel::groupsChanged, rig.model.get(), land);
    CleanupView view(*rig.model, rig.services.timers, nullptr);
    view.resize(1000, 700);
    view.show();
    if (landed) std::fprintf(stderr, "the list landed before the screen was shown\n");
    while (rig.model->isRestoring()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    view.refreshNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view.repaint();
    return {timer.wallMs(), timer.cpuMs()};
}

// A probe that finds one group of the list as it is.
class ListedGroupProbe final : public ScanProbe {
public:
    explicit ListedGroupProbe(CleanupGroup group) : group_(std::move(group)) {}
    GroupMetadata metadata() const override
    {
        return GroupMetadata{
            group_.id,       group_.icon,          group_.section, group_.providerID, group_.relevancePolicy,
            group_.subtitle, group_.baselineSafety};
    }
    ProbeResult run(const ProbeContext&) const override { return ProbeResult{group_, {}}; }

private:
    CleanupGroup group_;
};

struct Streamed {
    double longestGapMs = 0;  // between two heartbeats on the main thread
    double busiestGapCpuMs = 0;
    int gapsOverFrame = 0;
    double mainThreadCpuMs = 0;  // the whole scan's
};

// The list found by a scan whose probes each find one group, with the screen on show: every
// group streams in as its probe ends, then the scan's end lands the list with its selection.
[[gnu::noinline]] Streamed showScannedList(const std::vector<CleanupGroup>& groups)
{
    QTemporaryDir stores;
    std::vector<std::shared_ptr<const ScanProbe>> probes;
    for (const CleanupGroup& group : groups) probes.push_back(std::make_shared<ListedGroupProbe>(group));
    ModelRig rig(stores.path(), {}, {}, true, [probes](const HomePlaces& places) {
        return ScanEngine(probes, nullptr, SignificanceEngine(SystemClock::shared()), 5, std::nullopt, QSet<QString>{},
                          places);
    });
    CleanupView view(*rig.model, rig.services.timers, nullptr);
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    Heartbeat heartbeat;
    Stopwatch timer;
    heartbeat.start();
    bool ended = false;
    rig.model->startScan(false, [&] { ended = true; });
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The frame that shows the list as the scan left it.
    QCoreApplication::processEvents();
    heartbeat.stop();
    return {heartbeat.longestMs(), heartbeat.busiestMs(), heartbeat.gapsOverFrame(), timer.cpuMs()};
}

[[gnu::noinline]] void openGroup(CleanupView& view, CleanupGroupRow* row)
{
    row->setExpanded(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view.repaint();
}

}  // namespace

int main(int argc, char** argv)
{
    OffscreenApplication app(argc, argv);

    ModelRig rig;
    CleanupViewModel& model = *rig.model;
    const auto& services = rig.services;
    CleanupView view(model, services.timers, nullptr);
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();

    // 40 groups in six sections; the first holds 10,000 items, the other 39 share 10,000.
    auto groups = syntheticList(40, 20'000, 10'000);
    qsizetype items = 0;
    for (const auto& group : groups) items += qsizetype(group.items.size());

    // Shown: from a list set on the main thread to the first frame that shows it. It is moved in,
    // as a scan's or a restore's is: the copy made for it is not timed.
    std::vector<CleanupGroup> arriving = groups;
    Stopwatch timer;
    showArrivedList(model, view, std::move(arriving));
    const double shown = timer.wallMs();
    const double shownCpu = timer.cpuMs();

    // Opening the 10,000-item group, up to the frame that shows its first rows.
    CleanupGroupRow* big = view.rowForGroup(QStringLiteral("group-0"));
    timer.restart();
    openGroup(view, big);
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

    const auto [fromWorker, fromWorkerCpu] = showListFromWorker(groups);
    const Streamed streamed = showScannedList(groups);

    std::printf("screen built over the list and painted: %.1f ms (%.1f ms CPU)\n", builtOver, builtOverCpu);
    std::printf("list of %zu groups and %lld items set on the main thread (index and default selection worked out "
                "there) and shown: %.1f ms (%.1f ms CPU)\n",
                groups.size(), qlonglong(items), shown, shownCpu);
    std::printf("list of %zu groups and %lld items arriving from its worker and shown: %.1f ms (%.1f ms CPU) "
                "(target 50)\n",
                groups.size(), qlonglong(items), fromWorker, fromWorkerCpu);
    std::printf(
        "the same list streamed in by a scan of %zu probes, one group each, and landed at its end: longest "
        "main-thread gap %.1f ms (most main-thread CPU in one gap %.1f ms), %d gaps over 16 ms, %.0f ms "
        "main-thread CPU in all (target 50 for each arrival)\n",
        groups.size(), streamed.longestGapMs, streamed.busiestGapCpuMs, streamed.gapsOverFrame,
        streamed.mainThreadCpuMs);
    std::printf("group of %zu items opened: %.1f ms (%.1f ms CPU) (target 25)\n", big->itemList()->rows().size(),
                expanded, expandedCpu);
    std::printf("scroll repaint over %zu frames: mean %.2f ms, 95th percentile %.2f ms, worst %.2f ms (target 4)\n",
                frames.size(), mean, p95, worst);
    std::printf("selection cleared with the big group open: %.1f ms (%.1f ms CPU)\n", reselected, reselectedCpu);
    return fromWorker <= 50 && streamed.longestGapMs <= 50 && expanded <= 25 && worst <= 4 ? 0 : 1;
}
