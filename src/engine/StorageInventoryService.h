#pragma once

#include "model/StorageInventory.h"
#include "platform/Locations.h"
#include "platform/Stream.h"
#include "probes/SizeCalculating.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

namespace vessa {

// An element of a storage measurement's stream.
struct StorageInventoryUpdate {
    // One measurable bucket, right after it was measured (in completion order).
    struct Bucket {
        StorageCategoryBucket bucket;
    };
    // Every bucket in table order, system last; only when the measurement was not cancelled.
    struct Finished {
        std::vector<StorageCategoryBucket> buckets;
    };

    std::variant<Bucket, Finished> value;
};

// One bucket of a measurement of chosen buckets: the bucket as measured, or nothing for an
// id that names no measurable bucket ("system" or an unknown id).
struct StorageBucketMeasurement {
    QString id;
    std::optional<StorageCategoryBucket> bucket;
};

// Measures the home volume's storage buckets and offers the derived views of the bucket
// table. Has no instances.
class StorageInventoryService {
public:
    StorageInventoryService() = delete;

    // Starts measuring and returns at once. Each measurable bucket is measured on a worker
    // thread of the service's own, its folders one after another through sizing; a folder of
    // another bucket inside one of them (Flatpak's inside ~/.local) is sized again and taken
    // out, so that no byte counts for two buckets. Updates
    // reach onUpdate through poster; onFinished follows finished. Cancelling or dropping
    // the handle stops the measurement, the sizings under way included; after that
    // neither finished nor any further update is delivered.
    static StreamHandle measure(const Locations& locations, std::shared_ptr<const StoragePathSizing> sizing,
                                qint64 usedBytes, Poster poster, std::function<void(StorageInventoryUpdate)> onUpdate,
                                std::function<void()> onFinished = {});

    // "applications", "documents", "media", "library".
    static std::vector<QString> measurableBucketIDs();
    // (root path, bucket id): the folders to watch for changes, in table order: each bucket's
    // folders as the locations give them.
    static std::vector<std::pair<QString, QString>> watchRoots(const Locations& locations);
    // Zero-byte buckets with their folders, shown while a measurement runs.
    static std::vector<StorageCategoryBucket> placeholderBuckets(const Locations& locations);
    // Whatever used space the given buckets do not explain, never below 0.
    static std::optional<StorageCategoryBucket> systemBucket(const std::vector<StorageCategoryBucket>& buckets,
                                                             qint64 usedBytes);

    // Starts measuring the given buckets and returns at once: one after another in ascending
    // id order (each id once), on a worker thread of the service's own. Each reaches onBucket
    // through poster as soon as it is measured; onFinished follows the last. Cancelling or
    // dropping the handle stops the sizing under way: the bucket it interrupted and all
    // later ones are never delivered, and neither is the end.
    static StreamHandle measureBuckets(std::vector<QString> ids, const Locations& locations,
                                       std::shared_ptr<const StoragePathSizing> sizing, Poster poster,
                                       std::function<void(StorageBucketMeasurement)> onBucket,
                                       std::function<void()> onFinished = {});

private:
    struct BucketDefinition {
        QString id;
        QString titleKey;
        QString icon;
        QStringList relativePaths;  // named as a Mac home lays them out; see Locations
        std::vector<QString> absolutePaths;
        std::optional<std::vector<QString>> cleanupCategoryIDs;
    };

    static const std::vector<BucketDefinition>& bucketDefinitions();
    static std::vector<QString> resolvedPaths(const BucketDefinition& definition, const Locations& locations);
    static StorageCategoryBucket bucketFor(const BucketDefinition& definition, std::vector<QString> paths,
                                           qint64 bytes);
    // Folders of the other buckets that lie inside this folder of bucket id.
    static std::vector<QString> foldersOfOtherBucketsWithin(const QString& folder, const QString& id,
                                                            const Locations& locations);
    static StorageCategoryBucket measureBucket(const BucketDefinition& definition, const Locations& locations,
                                               const StoragePathSizing& sizing, std::stop_token stop);
};

}  // namespace vessa
