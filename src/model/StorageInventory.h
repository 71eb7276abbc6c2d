#pragma once

#include "model/ConsultantCategory.h"
#include "model/NamedColor.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {

// One slice of the home volume's used space; identified by id.
struct StorageCategoryBucket {
    QString id;        // "applications", "documents", "media", "library" or "system"
    QString titleKey;  // "home.storage.bucket." + id
    QString icon;
    qint64 bytes = 0;
    std::vector<QString> paths;  // the folders summed into bytes; empty for system
    // Absent is not the same as empty: only the buckets with shortcuts carry a list.
    std::optional<std::vector<QString>> cleanupCategoryIDs;

    friend bool operator==(const StorageCategoryBucket&, const StorageCategoryBucket&) = default;

    NamedColor accentColor() const;
};

// What the Home screen's storage section shows.
struct StorageDashboard {
    std::vector<StorageCategoryBucket> buckets;  // system last when present
    qint64 totalUsedBytes = 0;
    // Absent until one was built. Shared and never changed: a breakdown holds the whole cleanup
    // list, too much to copy on every change of the buckets.
    std::shared_ptr<const ConsultantBreakdown> cleanupInsights;

    // Equal insights are the same breakdown, or two equal ones.
    friend bool operator==(const StorageDashboard& a, const StorageDashboard& b)
    {
        return a.buckets == b.buckets && a.totalUsedBytes == b.totalUsedBytes &&
               (a.cleanupInsights == b.cleanupInsights ||
                (a.cleanupInsights && b.cleanupInsights && *a.cleanupInsights == *b.cleanupInsights));
    }
};

// One finished measurement.
struct StorageInventorySnapshot {
    QDateTime capturedAt;
    qint64 volumeUsedBytes = 0;
    std::vector<StorageCategoryBucket> buckets;

    friend bool operator==(const StorageInventorySnapshot&, const StorageInventorySnapshot&) = default;
};

}  // namespace vessa
