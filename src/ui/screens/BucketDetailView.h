#pragma once

#include "model/ConsultantCategory.h"
#include "model/StorageInventory.h"
#include "viewmodels/BucketFindings.h"

#include <QWidget>

#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace vessa {

// The panel beside Home for the selected bucket: what it is, its folders, what the cleanup
// scan found in it, and a button that takes the user to those findings.
class BucketDetailView : public QWidget {
    Q_OBJECT
public:
    // With findings that tell nothing of shared files: their total is the sum of the categories.
    BucketDetailView(const StorageCategoryBucket& bucket, std::vector<ConsultantCategorySummary> cleanupSummaries,
                     QWidget* parent = nullptr);

    // The findings as they arrived: the panel lists them and the button acts on them.
    void setFindings(const BucketFindings::Shortcuts& findings);
    // While the findings are worked out the panel says so, lists nothing and the button waits:
    // pressed now it could only switch screens without showing them.
    void setWorkingOut();
    bool isWorkingOut() const { return workingOut_; }

    // "home.storage.bucket." + id + ".explanation", exactly so.
    static QString explanationKey(const QString& bucketID);
    static qint64 foundTotalBytes(const std::vector<ConsultantCategorySummary>& summaries);

signals:
    void reviewInCleanupRequested();

private:
    void clearFindings();

    QWidget* content_ = nullptr;
    QVBoxLayout* findingsSlot_ = nullptr;
    QAbstractButton* review_ = nullptr;
    bool workingOut_ = false;
};

}  // namespace vessa
