/*
 * Measures the home folder's storage buckets from one fixed table, and derives watch roots,
 * placeholders and the leftover system bucket from the same table. measure sizes each measurable
 * bucket on its own task in a private pool. Those tasks share a Measurement whose mutex orders
 * deliveries and whose counter lets the last task send the final list. measureBuckets sizes the
 * chosen buckets one after another on a single task. Both return a handle that owns the stop
 * source, whose token reaches every sizing.
 */
#include "engine/StorageInventoryService.h"

#include "engine/GroupConsolidation.h"

#include <QThreadPool>

#include <algorithm>
#include <mutex>

namespace vessa {
namespace {

// This is the one bucket that is never measured; every loop over the table skips it or computes it
// from the others by this id.
const QString kSystemID = QStringLiteral("system");

// The measurements' own threads: bucket workers block on sizing, which must never tie up
// the global pool. Room for one measurement winding down while the next one runs.
QThreadPool& measurementPool()
{
    // The subclass exists only to set the thread count in the constructor of the function-local
    // static, which C++ initializes once even when the first calls race.
    struct MeasurementPool : QThreadPool {
        MeasurementPool() { setMaxThreadCount(8); }
    };
    static MeasurementPool pool;
    return pool;
}

}  // namespace

const std::vector<StorageInventoryService::BucketDefinition>& StorageInventoryService::bucketDefinitions()
{
    // Table order is the order of the final list, the placeholders and the watch roots. The last
    // field holds the cleanup category ids and is nullopt for media and system.
    static const std::vector<BucketDefinition> definitions = {
        // On Linux the applications a user installs in the home folder: ~/Applications and the
        // per-user Flatpak installation (see Locations). The system's own lie outside the home.
        {"applications", "home.storage.bucket.applications", "app.badge", {"Applications"}, {},
         std::vector<QString>{"apps"}},
        {"documents",
         "home.storage.bucket.documents",
         "doc.text",
         {"Documents", "Desktop", "Downloads"},
         {},
         std::vector<QString>{"downloads"}},
        {"media", "home.storage.bucket.media", "photo.on.rectangle", {"Pictures", "Movies", "Music"}, {}, std::nullopt},
        {"library",
         "home.storage.bucket.library",
         "books.vertical",
         {"Library"},
         {},
         std::vector<QString>{"caches", "nodejs", "xcode-builds", "swift-apple", "containers-vms", "system", "backups",
                              "simulators"}},
        // Never measured: it is whatever used space the others leave.
        {"system", "home.storage.bucket.system", "internaldrive", {}, {}, std::nullopt},
    };
    return definitions;
}

std::vector<QString> StorageInventoryService::resolvedPaths(const BucketDefinition& definition,
                                                            const Locations& locations)
{
    std::vector<QString> paths;
    // This system's folders for the named ones come first; a folder reached twice counts once.
    if (!definition.relativePaths.isEmpty()) {
        for (const QString& folder : locations.folders(definition.relativePaths)) paths.push_back(folder);
    }
    // Absolute paths follow unchanged, after the located ones; no row in the table lists any.
    for (const QString& absolute : definition.absolutePaths) paths.push_back(absolute);
    return paths;
}

StorageCategoryBucket StorageInventoryService::bucketFor(const BucketDefinition& definition, std::vector<QString> paths,
                                                         qint64 bytes)
{
    // The definition supplies the id, title key, icon and cleanup ids; only the paths and the byte
    // count vary between callers.
    return {definition.id, definition.titleKey, definition.icon,
            bytes,         std::move(paths),    definition.cleanupCategoryIDs};
}

std::vector<QString> StorageInventoryService::measurableBucketIDs()
{
    std::vector<QString> ids;
    for (const BucketDefinition& definition : bucketDefinitions()) {
        if (definition.id != kSystemID) ids.push_back(definition.id);
    }
    return ids;
}

std::vector<std::pair<QString, QString>> StorageInventoryService::watchRoots(const Locations& locations)
{
    std::vector<std::pair<QString, QString>> roots;
    for (const BucketDefinition& definition : bucketDefinitions()) {
        if (definition.id == kSystemID) continue;
        for (const QString& path : resolvedPaths(definition, locations)) roots.emplace_back(path, definition.id);
    }
    return roots;
}

std::vector<StorageCategoryBucket> StorageInventoryService::placeholderBuckets(const Locations& locations)
{
    std::vector<StorageCategoryBucket> buckets;
    for (const BucketDefinition& definition : bucketDefinitions()) {
        if (definition.id == kSystemID) continue;
        // The folders are still resolved, so a placeholder shows where its bucket will look before
        // any byte is counted.
        buckets.push_back(bucketFor(definition, resolvedPaths(definition, locations), 0));
    }
    return buckets;
}

std::optional<StorageCategoryBucket> StorageInventoryService::systemBucket(
    const std::vector<StorageCategoryBucket>& buckets, qint64 usedBytes)
{
    // For example, 100 used bytes with buckets of 30 and 50 leave a system bucket of 20, while
    // buckets totalling 120 leave 0 rather than -20.
    qint64 measured = 0;
    for (const StorageCategoryBucket& bucket : buckets) measured = GroupConsolidation::addSizes(measured, bucket.bytes);
    for (const BucketDefinition& definition : bucketDefinitions()) {
        if (definition.id == kSystemID) return bucketFor(definition, {}, std::max<qint64>(0, usedBytes - measured));
    }
    // Reached only if the table had no system row.
    return std::nullopt;
}

std::vector<QString> StorageInventoryService::foldersOfOtherBucketsWithin(const QString& folder, const QString& id,
                                                                         const Locations& locations)
{
    std::vector<QString> nested;
    for (const BucketDefinition& other : bucketDefinitions()) {
        if (other.id == id || other.id == kSystemID) continue;
        for (const QString& path : resolvedPaths(other, locations)) {
            // Appending '/' keeps the match at a folder boundary: "/h/Lib" does not claim
            // "/h/Library". A path equal to the folder itself is not counted as nested.
            if (path.startsWith(folder + QLatin1Char('/'))) nested.push_back(path);
        }
    }
    return nested;
}

StorageCategoryBucket StorageInventoryService::measureBucket(const BucketDefinition& definition,
                                                             const Locations& locations,
                                                             const StoragePathSizing& sizing, std::stop_token stop)
{
    std::vector<QString> paths = resolvedPaths(definition, locations);
    qint64 total = 0;
    for (const QString& path : paths) {
        // A cancelled bucket is never shown, so a partial sum is dropped.
        if (stop.stop_requested()) return bucketFor(definition, std::move(paths), 0);
        qint64 bytes = sizing.size(path, stop);
        // No byte counts for two buckets: another bucket's folder inside this one is its own.
        for (const QString& nested : foldersOfOtherBucketsWithin(path, definition.id, locations)) {
            if (stop.stop_requested()) break;
            // Each nested folder is sized again here, besides by its own bucket. For example, a 10
            // GB folder holding a 4 GB folder of another bucket adds 6 GB.
            bytes -= sizing.size(nested, stop);
        }
        // When the nested sizes add up to more than the folder's own, the folder adds 0 rather
        // than a negative amount.
        total = GroupConsolidation::addSizes(total, std::max<qint64>(0, bytes));
    }
    return bucketFor(definition, std::move(paths), total);
}

StreamHandle StorageInventoryService::measure(const Locations& locations,
                                              std::shared_ptr<const StoragePathSizing> sizing, qint64 usedBytes,
                                              Poster poster, std::function<void(StorageInventoryUpdate)> onUpdate,
                                              std::function<void()> onFinished)
{
    // There is one source per measurement: the returned handle owns it, and the sink and every
    // task get its token.
    std::stop_source source;

    // What the bucket workers share: the last one to finish closes the stream.
    struct Measurement {
        Measurement(StreamSink<StorageInventoryUpdate> s, qint64 used) : sink(std::move(s)), usedBytes(used) {}
        StreamSink<StorageInventoryUpdate> sink;
        qint64 usedBytes;
        std::mutex mutex;
        std::vector<StorageCategoryBucket> collected;
        std::size_t remaining = 0;
    };
    // Every task holds a copy of this pointer, so the Measurement lives until the last task ends,
    // in whatever order they return.
    auto measurement =
        std::make_shared<Measurement>(StreamSink<StorageInventoryUpdate>(std::move(poster), std::move(onUpdate),
                                                                         source.get_token(), std::move(onFinished)),
                                      usedBytes);

    std::vector<const BucketDefinition*> measurable;
    for (const BucketDefinition& definition : bucketDefinitions()) {
        if (definition.id != kSystemID) measurable.push_back(&definition);
    }
    // The count is set before any task starts, so no worker can count down from an unset value.
    measurement->remaining = measurable.size();

    for (const BucketDefinition* definition : measurable) {
        // The capture copies locations into each task, so the caller's object need not outlive the
        // measurement. definition points into the static table, which lasts for the process.
        measurementPool().start([measurement, definition, locations, sizing, stop = source.get_token()] {
            // Sizing runs before the lock is taken, so buckets are measured in parallel and only
            // delivery is serialized.
            StorageCategoryBucket bucket = measureBucket(*definition, locations, *sizing, stop);

            std::lock_guard held(measurement->mutex);
            // Sent under the lock so that updates keep the order in which buckets finished.
            // A result that arrives after a cancel is dropped, and so is the end list.
            if (stop.stop_requested()) return;
            measurement->collected.push_back(bucket);
            measurement->sink.send({StorageInventoryUpdate::Bucket{std::move(bucket)}});
            // Only delivered buckets count down. A task that returned on a stop never does, so
            // after a cancel no task reaches the final list.
            if (--measurement->remaining > 0) return;

            std::vector<StorageCategoryBucket> finalList;
            // The final list is rebuilt in table order, not completion order, and the system
            // bucket is computed from the collected ones in its own row.
            for (const BucketDefinition& row : bucketDefinitions()) {
                if (row.id == kSystemID) {
                    // The table has a system row, so systemBucket returns a value here.
                    finalList.push_back(*systemBucket(measurement->collected, measurement->usedBytes));
                    continue;
                }
                const auto found =
                    std::find_if(measurement->collected.begin(), measurement->collected.end(),
                                 [&row](const StorageCategoryBucket& measured) { return measured.id == row.id; });
                if (found != measurement->collected.end()) finalList.push_back(*found);
            }
            measurement->sink.send({StorageInventoryUpdate::Finished{std::move(finalList)}});
            measurement->sink.finish();
        });
    }
    return StreamHandle(std::move(source));
}

StreamHandle StorageInventoryService::measureBuckets(std::vector<QString> ids, const Locations& locations,
                                                     std::shared_ptr<const StoragePathSizing> sizing, Poster poster,
                                                     std::function<void(StorageBucketMeasurement)> onBucket,
                                                     std::function<void()> onFinished)
{
    // Sorting and then unique drops duplicate ids: {media, documents, media} becomes {documents,
    // media}.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    std::stop_source source;
    StreamSink<StorageBucketMeasurement> sink(std::move(poster), std::move(onBucket), source.get_token(),
                                              std::move(onFinished));
    // A single task handles every id in turn. The sink is moved into the task, so the task alone
    // delivers, while the handle keeps the source.
    measurementPool().start([ids = std::move(ids), locations, sizing = std::move(sizing), sink = std::move(sink)] {
        // The sink carries the source's token, so the handle's cancel reaches both this loop and
        // each sizing under way.
        const std::stop_token& stop = sink.token();
        for (const QString& id : ids) {
            if (stop.stop_requested()) return;
            const auto definition =
                std::find_if(bucketDefinitions().begin(), bucketDefinitions().end(),
                             [&id](const BucketDefinition& row) { return row.id == id && row.id != kSystemID; });
            if (definition == bucketDefinitions().end()) {
                sink.send({id, std::nullopt});
                continue;
            }
            StorageCategoryBucket bucket = measureBucket(*definition, locations, *sizing, stop);
            // A sum cut short by a stop is no measurement: it is dropped, not sent.
            if (stop.stop_requested()) return;
            sink.send({id, std::move(bucket)});
        }
        // Reached only when no stop came, after every id has been sent.
        sink.finish();
    });
    return StreamHandle(std::move(source));
}

}  // namespace vessa
