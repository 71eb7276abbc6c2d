// The scan cache of a large home, written and restored as the application does, so that the
// restore's memory can be measured on its own:
//   vessa-scan-cache write <file> <items> [<linked>]
//       writes a cache of that many items; with linked, that many hard-linked files, each
//       reached from two of the items (a package store linked into projects)
//   vessa-scan-cache read <file>            restores it (run under /usr/bin/time -v)
#include "model/ScanCacheStore.h"
#include "platform/LinkedFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <vector>

using namespace vessa;

namespace {

// Items spread over project groups, with paths as deep as real project trees.
ScanCacheSnapshot homeOf(int itemCount, qint64 linkedCount)
{
    // File k is held by items k and k + half of them, modulo their count.
    std::vector<std::vector<LinkedFile>> linked(linkedCount > 0 ? std::size_t(itemCount) : 0);
    for (qint64 k = 0; k < linkedCount && itemCount > 0; ++k) {
        const LinkedFile file{2049, quint64(12'000'000 + k), 4096 + 512 * (k % 8), 2, 1};
        linked[std::size_t(k % itemCount)].push_back(file);
        linked[std::size_t((k + itemCount / 2) % itemCount)].push_back(file);
    }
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
            if (!linked.empty()) group.items.back().linkedFiles = LinkedFiles(std::move(linked[std::size_t(i)]));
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
        std::fprintf(stderr, "usage: vessa-scan-cache write <file> <items> [<linked>] | read <file>\n");
        return 2;
    }
    ScanCacheStore store(args[2]);
    QElapsedTimer timer;
    timer.start();
    if (args[1] == "write") {
        const bool written = store.save(homeOf(args[3].toInt(), args.size() > 4 ? args[4].toLongLong() : 0));
        std::printf("written %s: %lld bytes in %lld ms\n", written ? "yes" : "no",
                    static_cast<long long>(QFileInfo(args[2]).size()), static_cast<long long>(timer.elapsed()));
        return written ? 0 : 1;
    }
    const auto snapshot = store.load();
    std::size_t items = 0;
    std::size_t linked = 0;
    if (snapshot) {
        for (const auto& group : snapshot->groups) {
            items += group.items.size();
            for (const auto& item : group.items) linked += item.linkedFiles.size();
        }
    }
    std::printf("restored %zu items (%zu hard-linked files held) in %lld ms\n", items, linked,
                static_cast<long long>(timer.elapsed()));
    return snapshot ? 0 : 1;
}
