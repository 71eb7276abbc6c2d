// The scan cache of a large home, written and restored as the application does, so that the
// restore's memory can be measured on its own:
//   vessa-scan-cache write <file> <items>   writes a cache of that many items
//   vessa-scan-cache read <file>            restores it (run under /usr/bin/time -v)
#include "model/ScanCacheStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

using namespace vessa;

namespace {

// Items spread over project groups, with paths as deep as real project trees.
ScanCacheSnapshot homeOf(int itemCount)
{
    constexpr int groupCount = 40;
    ScanCacheSnapshot snapshot;
    snapshot.scanDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (int g = 0; g < groupCount; ++g) {
        CleanupGroup group;
        group.id = QStringLiteral("projects.%1").arg(g);
        group.title = group.id;
        group.section = CleanupSection::development();
        group.baselineSafety = Safety::revisar;
        for (int i = g; i < itemCount; i += groupCount) {
            const QString path = QStringLiteral("/home/someone/code/workspace-%1/packages/module-%2/node_modules/"
                                                "dependency-with-a-long-name-%3")
                                     .arg(g)
                                     .arg(i % 1000)
                                     .arg(i);
            group.items.push_back(ScannableItem::atPath(path, 8192 + i, true, EnrichmentKey{"url:" + path}));
        }
        snapshot.groups.push_back(std::move(group));
    }
    return snapshot;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args[1] == "write" && args.size() < 4)) {
        std::fprintf(stderr, "usage: vessa-scan-cache write <file> <items> | read <file>\n");
        return 2;
    }
    ScanCacheStore store(args[2]);
    QElapsedTimer timer;
    timer.start();
    if (args[1] == "write") {
        const bool written = store.save(homeOf(args[3].toInt()));
        std::printf("written %s: %lld bytes in %lld ms\n", written ? "yes" : "no",
                    static_cast<long long>(QFileInfo(args[2]).size()), static_cast<long long>(timer.elapsed()));
        return written ? 0 : 1;
    }
    const auto snapshot = store.load();
    std::size_t items = 0;
    if (snapshot) {
        for (const auto& group : snapshot->groups) items += group.items.size();
    }
    std::printf("restored %zu items in %lld ms\n", items, static_cast<long long>(timer.elapsed()));
    return snapshot ? 0 : 1;
}
