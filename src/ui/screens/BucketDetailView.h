#pragma once

#include "model/ConsultantCategory.h"
#include "model/StorageInventory.h"

#include <QWidget>

#include <vector>

namespace vessa {

// The panel beside Home for the selected bucket: what it is, its folders, what the cleanup
// scan found in it, and a button that takes the user to those findings.
class BucketDetailView : public QWidget {
    Q_OBJECT
public:
    BucketDetailView(const StorageCategoryBucket& bucket, std::vector<ConsultantCategorySummary> cleanupSummaries,
                         QWidget* parent = nullptr);

    // "home.storage.bucket." + id + ".explanation", exactly so.
    static QString explanationKey(const QString& bucketID);
    static qint64 foundTotalBytes(const std::vector<ConsultantCategorySummary>& summaries);

signals:
    void reviewInCleanupRequested();
};

}  // namespace vessa
