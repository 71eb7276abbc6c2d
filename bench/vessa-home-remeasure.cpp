// vessa-home-remeasure [--seconds N] [--sizing-ms MS] [--home DIR]: replays a browser's cache
// writes against a real home folder and counts what Home's re-measures do. One file is written
// under ~/.cache every second for N seconds (120), through the real inotify stream, with the
// Home view model on the system clock and timers; the library's sizing of ~/.cache is slowed to
// MS milliseconds (4000), as on a large home. Afterwards the model is given a minute to settle.
// Prints the re-measures started, the sizings cancelled, the saves of storage-inventory.json
// and whether anything was still pending at the end. Without --home a fresh folder under the
// temporary folder is used and removed.

#include "engine/DiskVolumeService.h"
#include "model/StorageInventoryStore.h"
#include "platform/Clock.h"
#include "platform/HomePlaces.h"
#include "platform/Locations.h"
#include "probes/DirectoryStoragePathSizer.h"
#include "viewmodels/HomeViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

using namespace vessa;

namespace {

// The directory sizer, with one folder made slow; counts that folder's sizings and the ones
// a stop cut short.
class SlowFolderSizer final : public StoragePathSizing {
public:
    SlowFolderSizer(QString home, QString slowFolder, std::chrono::milliseconds delay)
        : real_(std::move(home)), slowFolder_(std::move(slowFolder)), delay_(delay)
    {
    }
    qint64 size(const FileUrl& url) const override { return size(url, std::stop_token()); }
    qint64 size(const FileUrl& url, std::stop_token stop) const override
    {
        if (url == slowFolder_) {
            ++started;
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            if (never.wait_for(lock, stop, delay_, [] { return false; }) || stop.stop_requested()) {
                ++cancelled;
                return 0;
            }
        }
        return real_.size(url, stop);
    }

    mutable std::atomic<int> started{0};
    mutable std::atomic<int> cancelled{0};

private:
    DirectoryStoragePathSizer real_;
    QString slowFolder_;
    std::chrono::milliseconds delay_;
};

int argument(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments();
    const int seconds = argument(arguments, QStringLiteral("--seconds"), 120);
    const int sizingMs = argument(arguments, QStringLiteral("--sizing-ms"), 4000);
    QTemporaryDir scratch;
    const qsizetype homeAt = arguments.indexOf(QStringLiteral("--home"));
    const QString home = homeAt >= 0 && homeAt + 1 < arguments.size() ? QDir::cleanPath(arguments.at(homeAt + 1))
                                                                     : scratch.path() + QStringLiteral("/home");
    for (const char* folder : {"Documents", "Downloads", "Pictures", "Music", ".cache/browser", ".config", ".local/share"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(folder));
    QTemporaryDir work;

    HomeViewModel::Services services;
    services.places = HomePlaces::at(home);
    services.locations = std::make_shared<Locations>(services.places, Locations::Environment{});
    services.volumeReader = std::make_shared<DiskVolumeService>(std::make_shared<StatvfsVolumeReadings>(home));
    auto store = std::make_shared<StorageInventoryStore>(work.path() + QStringLiteral("/storage-inventory.json"));
    services.store = store;
    auto sizer = std::make_shared<SlowFolderSizer>(home, services.locations->cacheHome(),
                                                   std::chrono::milliseconds(sizingMs));
    services.sizer = sizer;
    services.clock = std::make_shared<SystemClock>();
    services.timers = std::make_shared<QtTimers>();
    HomeViewModel model(services);

    std::printf("home %s, one write a second under %s for %d s, sizing of that folder %d ms\n",
                qPrintable(home), qPrintable(services.locations->cacheHome()), seconds, sizingMs);
    model.loadInventory({});
    model.startWatching();
    QElapsedTimer first;
    first.start();
    while (model.isLoadingInventory()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    std::printf("first measurement: %lld ms\n", first.elapsed());
    model.waitForPendingSaves();
    const int startedBefore = sizer->started;
    const int cancelledBefore = sizer->cancelled;

    std::set<QDateTime> saves;
    const auto firstSave = store->load();
    int pendingSeconds = 0;
    QElapsedTimer clock;
    clock.start();
    int written = 0;
    const int total = seconds + 60;
    for (int second = 1; second <= total; ++second) {
        while (clock.elapsed() < qint64(second) * 1000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (second <= seconds) {
            QFile entry(services.locations->cacheHome() + QStringLiteral("/browser/entry-%1").arg(second % 16));
            if (entry.open(QIODevice::WriteOnly | QIODevice::Append)) entry.write(QByteArray(4096, 'x'));
            ++written;
        }
        if (!model.pendingBucketIDs().isEmpty()) ++pendingSeconds;
        model.waitForPendingSaves();
        if (const auto saved = store->load(); saved && (!firstSave || saved->capturedAt != firstSave->capturedAt))
            saves.insert(saved->capturedAt);
    }
    const bool pendingAtEnd = !model.pendingBucketIDs().isEmpty() || !model.dirtyBucketIDs().isEmpty() ||
                              model.isRemeasuring();
    std::printf("writes: %d in %d s, then %d s to settle\n", written, seconds, total - seconds);
    std::printf("re-measures started: %d\n", sizer->started - startedBefore);
    std::printf("re-measures cancelled: %d\n", sizer->cancelled - cancelledBefore);
    std::printf("saves: %zu\n", saves.size());
    std::printf("seconds with a bucket busy: %d of %d\n", pendingSeconds, total);
    std::printf("pending at the end: %s\n", pendingAtEnd ? "yes" : "no");
    return 0;
}
