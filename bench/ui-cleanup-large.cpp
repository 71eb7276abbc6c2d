// A cleanup list of many items in memory, on screen and through a delete, offscreen. One stage
// per run, so that the process's peak memory (VmHWM, or /usr/bin/time -v) is the stage's own:
//
//   vessa-ui-cleanup-large make WORK [ITEMS]   empty files under WORK/home (folders of 1,000)
//                                               and WORK/stores/scan-cache.json listing them
//   vessa-ui-cleanup-large restore WORK         the model's restore of that scan cache
//   vessa-ui-cleanup-large persist WORK         the restore, then its seeded enrichments written to
//                                               WORK/stores/enrichment-cache.json, so that the
//                                               stages after it restore as a second start does
//   vessa-ui-cleanup-large screen WORK          the restore, then the cleanup screen over it
//   vessa-ui-cleanup-large delete WORK          the restore, then every item deleted, off screen
//   vessa-ui-cleanup-large delete-shown WORK    the same with the cleanup screen on show
//   ... delete WORK half, delete-shown WORK half  every second group left out of the delete, so
//                                               that half the list is left at its end
//
// A delete empties the home folder: run make again before the next one.

#include "CleanupListRig.h"

#include "engine/SystemCleanupExecutor.h"
#include "ui/screens/CleanupView.h"

#include <QApplication>

#include <cstdio>

using namespace vessa;
using namespace vessa::bench;

namespace {

constexpr int groupCount = 40;

void printMemory(const char* stage, qsizetype items)
{
    const Resident memory = resident();
    std::printf("%s: resident %.1f MiB, peak %.1f MiB (%.0f bytes of peak per listed item)\n", stage,
                memory.nowMiB, memory.peakMiB, memory.peakMiB * 1024 * 1024 / double(std::max<qsizetype>(items, 1)));
}

int make(const QString& work, int items)
{
    const QString home = work + QStringLiteral("/home");
    std::vector<CleanupGroup> groups = syntheticList(groupCount, items, items / 20);
    int made = 0;
    for (auto& group : groups) {
        group.providerID = CleanupProviderID{QStringLiteral("cache")};
        for (auto& item : group.items) {
            const QString path = QStringLiteral("%1/folder-%2/item-%3").arg(home).arg(made / 1000).arg(made);
            if (made % 1000 == 0) QDir().mkpath(QStringLiteral("%1/folder-%2").arg(home).arg(made / 1000));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
                return 1;
            }
            item = ScannableItem::atPath(path, 4096, false, EnrichmentKey{QStringLiteral("url:") + path});
            ++made;
        }
    }
    QDir().mkpath(work + QStringLiteral("/stores"));
    QFile::remove(work + QStringLiteral("/stores/enrichment-cache.json"));
    ScanCacheSnapshot snapshot;
    snapshot.scanDate = QDateTime::currentDateTimeUtc();
    snapshot.groups = std::move(groups);
    ScanCacheStore(work + QStringLiteral("/stores/scan-cache.json")).save(snapshot);
    std::printf("made %d files and their scan cache under %s\n", made, qPrintable(work));
    return 0;
}

qsizetype listedItems(const CleanupViewModel& model)
{
    qsizetype items = 0;
    for (const auto& group : model.groups()) items += qsizetype(group.items.size());
    return items;
}

}  // namespace

int main(int argc, char** argv)
{
    OffscreenApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: vessa-ui-cleanup-large make|restore|persist|screen|delete|delete-shown WORK [ITEMS|half]\n");
        return 2;
    }
    const QString stage = args[1];
    const QString work = QDir(args[2]).absolutePath();
    if (stage == QLatin1String("make")) return make(work, args.size() > 3 ? args[3].toInt() : 200'000);

    printMemory("before the model", 1);

    const QString home = work + QStringLiteral("/home");
    Stopwatch timer;
    ModelRig rig(work + QStringLiteral("/stores"), std::make_shared<SystemCleanupExecutor>(HomePlaces::at(home)), home);
    CleanupViewModel& model = *rig.model;
    const qsizetype items = listedItems(model);
    std::printf("restore of %lld items, %lld selected: %.0f ms\n", qlonglong(items),
                qlonglong(model.selectedItemIDs().size()), timer.wallMs());
    printMemory("restored", items);
    if (stage == QLatin1String("restore")) return 0;
    if (stage == QLatin1String("persist")) {
        // The store's own save: after its debounce, on its writer thread.
        model.enrichmentStore()->schedulePersist();
        Stopwatch wait;
        while (wait.wallMs() < 1500) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        model.enrichmentStore()->waitForPendingWrites();
        std::printf("enrichment cache written\n");
        return 0;
    }
    if (args.size() > 3 && args[3] == QLatin1String("half")) {
        std::vector<ScannableItem> kept;
        for (size_t group = 1; group < model.groups().size(); group += 2) {
            for (const auto& item : model.groups()[group].items) kept.push_back(item);
        }
        model.toggleItems(kept);
        std::printf("left out of the delete: %lld items\n", qlonglong(kept.size()));
    }

    std::unique_ptr<CleanupView> view;
    if (stage != QLatin1String("delete")) {
        timer.restart();
        view = std::make_unique<CleanupView>(model, rig.services.timers, nullptr);
        view->resize(1000, 700);
        view->show();
        view->refreshNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view->repaint();
        std::printf("screen over %lld items shown: %.0f ms (%.0f ms CPU) (target 200)\n", qlonglong(items),
                    timer.wallMs(), timer.cpuMs());
        printMemory("on screen", items);
        if (stage == QLatin1String("screen")) return 0;
        // The window's first exposure and paint come on later turns of the event loop: they
        // are over before the delete begins, which is timed with the list on screen, not while
        // it appears.
        Stopwatch settling;
        while (settling.wallMs() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    Heartbeat heartbeat;
    heartbeat.start();
    timer.restart();
    if (!model.deleteSelected()) return 1;
    const double started = timer.wallMs();
    while (model.phase().kind == CleanupPhase::Kind::cleaning) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    heartbeat.stop();
    std::printf("delete of %lld items%s: %.1f s (%.0f ms of it to start), longest main-thread gap %.1f ms (ending "
                "%.2f s in; %d gaps over 16 ms; most work in one gap %.1f ms, ending %.2f s in), %lld items left: %s\n",
                qlonglong(items), view ? " with the list on screen" : "", timer.wallMs() / 1000, started,
                heartbeat.longestMs(), heartbeat.longestEndMs() / 1000, heartbeat.gapsOverFrame(), heartbeat.busiestMs(), heartbeat.busiestEndMs() / 1000, qlonglong(listedItems(model)),
                qPrintable(model.cleanupMessage().value_or(QString())));
    printMemory("after the delete", items);
    model.waitForScanCacheWrites();
    return 0;
}
