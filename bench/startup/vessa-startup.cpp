// Start-up figure of the application: the same start as the real entry point, ended at the
// first paint of the main window.
//   vessa-startup                     start, paint once, print the milliseconds and quit
//   vessa-startup --make-cache N      write a scan cache of N items where the application reads it
// The time is counted from the process's own start (the kernel's record of it), so the loading
// of the libraries is included.

#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "model/Environment.h"
#include "model/Localization.h"
#include "model/ScanCacheFile.h"
#include "model/ScanCacheStore.h"
#include "probes/ProbeRegistry.h"
#include "ui/components/Theme.h"
#include "viewmodels/CleanupViewModel.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace vessa;

namespace {

// Seconds since boot at which this process started, from /proc/self/stat (field 22, in ticks).
double processStartSinceBoot()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold spaces: count fields after its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    return fields[19].toDouble() / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double nowSinceBoot()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int makeCache(int items)
{
    const auto& metadata = ProbeRegistry::groupMetadataByID();
    const int groupCount = static_cast<int>(metadata.size());
    int groupIndex = 0;
    ScanCacheSnapshot snapshot;
    snapshot.scanDate = QDateTime::currentDateTimeUtc();
    int made = 0;
    const QString home = QDir::homePath();
    for (const auto& [id, group] : metadata) {
        CleanupGroup cleanup;
        cleanup.id = id;
        cleanup.title = id;
        cleanup.icon = group.icon;
        cleanup.section = group.section;
        cleanup.providerID = {QStringLiteral("bench")};
        // Spread evenly, the first groups taking one more while the count does not divide.
        const int perGroup = items / groupCount + (groupIndex++ < items % groupCount ? 1 : 0);
        for (int i = 0; i < perGroup && made < items; ++i, ++made) {
            const QString path = QStringLiteral("%1/bench/%2/item-%3").arg(home, id).arg(i);
            cleanup.items.push_back(ScannableItem::atPath(path, 1'000'000 + i, i % 2 == 0, {QStringLiteral("path:") + path}));
        }
        snapshot.groups.push_back(std::move(cleanup));
    }
    ScanCacheStore store(ScanCacheStore::defaultFileURL());
    store.save(snapshot);
    QTextStream(stdout) << made << " items in " << store.fileURL() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--make-cache") return makeCache(QByteArray(argv[2]).toInt());

    QApplication::setApplicationName(QStringLiteral("Vessa"));
    QApplication::setApplicationDisplayName(Localization::text(QStringLiteral("app.name")));
    Theme::apply(preferredAppearance(app.palette().color(QPalette::Window)));

    const double beforeServices = nowSinceBoot();
    AppServices services = AppServices::production();
    const double beforeWindow = nowSinceBoot();
    MainWindow window(std::move(services), {demoDataMode(), isRunningForPreviewsOrTests(), nullptr});
    const double afterWindow = nowSinceBoot();
    const int groups = static_cast<int>(window.cleanupModel().groups().size());

    struct FirstPaint : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && !painted) {
                painted = true;
                elapsed = nowSinceBoot() - processStartSinceBoot();
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
            return false;
        }
        bool painted = false;
        double elapsed = 0;
    } firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    app.exec();
    const double start = processStartSinceBoot();
    std::printf("first paint after %.0f ms (%d groups restored; services at %.0f ms, window built %.0f ms, "
                "shown and painted %.0f ms)\n",
                firstPaint.elapsed * 1000, groups, (beforeServices - start) * 1000, (afterWindow - beforeWindow) * 1000,
                (start + firstPaint.elapsed - afterWindow) * 1000);
    return firstPaint.painted ? 0 : 1;
}
