// A store of ours damaged so that one text fills it, read back as the application reads it, so
// that what the read costs can be measured on its own (bench/damaged-store-benchmark.sh):
//   vessa-damaged-store write scan-path|scan-title|enrichment-name <file> <MiB>
//       writes a scan cache whose one item path (or group title), or an enrichment cache
//       whose one name, is a single text of about that size
//   vessa-damaged-store read scan-cache|enrichment-cache <file>
//       reads it as a start does (run under /usr/bin/time -v)
#include "ai/EnrichmentStore.h"
#include "model/ScanCacheStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace vessa;

namespace {

// The record around the long text: what comes before it and after it.
struct Shape {
    QByteArray head;
    QByteArray tail;
};

Shape shapeOf(const QString& kind)
{
    const QByteArray file = R"({"schemaVersion":1,"localeIdentifier":"en","scanDate":"2026-01-01T00:00:00Z",)"
                            R"("foundTotalBytes":1,"groups":[{"id":"g","title":")";
    const QByteArray group = R"(","icon":"folder","sectionID":"caches","sectionSortIndex":1,"providerID":"p",)"
                             R"("relevancePolicy":"standard","subtitle":"","baselineSafety":"seguro",)"
                             R"("baselineReason":"r","items":[{"path":")";
    const QByteArray item = R"(","size":1,"isDirectory":true,"enrichmentKey":"url:\/a"}]}]})";
    if (kind == "scan-path") return {file + "T" + group + "\\/", item};
    if (kind == "scan-title") return {file, group + "\\/a" + item};
    if (kind == "enrichment-name")
        return {
            R"({"schemaVersion":2,"localeIdentifier":"en","entries":[{"key":"url:\/a","enrichment":{"friendlyName":")",
            R"(","safety":"seguro","reason":"r","source":"heuristic","updatedAt":0}}]})"};
    return {};
}

bool write(const QString& kind, const QString& path, qint64 mebibytes)
{
    const Shape shape = shapeOf(kind);
    QFile file(path);
    if (shape.head.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const qint64 total = mebibytes * 1024 * 1024;
    qint64 left = total - shape.head.size() - shape.tail.size();
    const QByteArray block(1024 * 1024, 'p');
    bool written = file.write(shape.head) == shape.head.size();
    while (written && left > 0) {
        const qint64 size = std::min<qint64>(left, block.size());
        written = file.write(block.constData(), size) == size;
        left -= size;
    }
    return written && file.write(shape.tail) == shape.tail.size();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args[1] == "write" && args.size() < 5)) {
        std::fprintf(stderr,
                     "usage: vessa-damaged-store write scan-path|scan-title|enrichment-name <file> <MiB>\n"
                     "       vessa-damaged-store read scan-cache|enrichment-cache <file>\n");
        return 2;
    }
    if (args[1] == "write") return write(args[2], args[3], args[4].toLongLong()) ? 0 : 1;
    QElapsedTimer timer;
    timer.start();
    qsizetype records = 0;
    if (args[2] == "scan-cache") {
        const auto snapshot = ScanCacheStore(args[3]).load();
        if (snapshot) {
            for (const auto& group : snapshot->groups) records += qsizetype(group.items.size());
        }
    } else {
        records = qsizetype(EnrichmentStore::readEntries(args[3], EnrichmentStore::defaultModelVersion()).size());
    }
    std::printf("read %lld records in %lld ms\n", static_cast<long long>(records),
                static_cast<long long>(timer.elapsed()));
    return 0;
}
