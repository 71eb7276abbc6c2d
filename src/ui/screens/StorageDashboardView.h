#pragma once

#include "model/CleanupGroup.h"
#include "model/StorageInventory.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace vessa {

// The storage block of the Home screen: the used space by bucket as a bar and a list, and the
// cleanup opportunities the last scan explains. It reports taps and keeps no state of its own.
class StorageDashboardView : public QWidget {
    Q_OBJECT
public:
    // One line of the bucket list: the bucket shown for id (none when the dashboard lacks
    // it) and whether a divider follows.
    struct Entry {
        QString id;
        bool hasBucket = false;
        bool dividerAfter = false;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    explicit StorageDashboardView(QWidget* parent = nullptr);

    // dismissible: a tap on the title block asks for the selection to be cleared.
    void setContent(const StorageDashboard& dashboard, const QString& volumeName, const QSet<QString>& pendingBucketIDs,
                    bool dismissible);

    // The bar's segments: the buckets with bytes, in the dashboard's order.
    static std::vector<StorageSegment> visibleBuckets(const StorageDashboard& dashboard);
    // The measurable buckets in table order, then "system" when the dashboard holds it.
    static std::vector<QString> orderedBucketIDs(const StorageDashboard& dashboard);
    static std::vector<Entry> entries(const StorageDashboard& dashboard);
    // The categories of the insights with bytes, in the insights' order, without their groups.
    static std::vector<ConsultantCategorySummary> opportunitySummaries(const StorageDashboard& dashboard);

signals:
    void bucketSelected(const QString& bucketID);
    void dismissRequested();
    void cleanupCategorySelected(const QString& categoryID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeOverview(const StorageDashboard& dashboard, const QString& volumeName,
                          const QSet<QString>& pendingBucketIDs);
    QWidget* makeOpportunities(const StorageDashboard& dashboard);

    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* titleBlock_ = nullptr;
    bool dismissible_ = false;
};

}  // namespace vessa
