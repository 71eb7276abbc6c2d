/*
 * Builds the storage dashboard from a StorageDashboard value. The overview has a title block, a
 * segment bar and one row per known bucket. Cleanup opportunity rows follow when the insights hold
 * categories with bytes. setContent builds a whole new content widget on each call and swaps it
 * for the previous one, so no row outlives a rebuild. Taps leave as signals: bucketSelected from
 * the bar or a bucket row, cleanupCategorySelected from an opportunity row, and dismissRequested
 * from a left click on the title block while dismissible. The static helpers depend only on the
 * dashboard they are given.
 */
#include "ui/screens/StorageDashboardView.h"

#include "engine/StorageInventoryService.h"
#include "model/CleanupSection.h"
#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "model/LocalizedTitles.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/Theme.h"
#include "ui/screens/CatalogText.h"
#include "ui/screens/DashboardRowButton.h"
#include "ui/screens/DashboardParts.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vessa {

namespace {

QString formatted(qint64 bytes)
{
    return sharedByteCountFormatter().string(bytes);
}

}  // namespace

StorageDashboardView::StorageDashboardView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("storageDashboard"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
}

// Keeps the dashboard's bucket order and drops buckets of zero or negative size. An empty
// dashboard therefore gives no segments, and the overview shows the placeholder bar.
std::vector<StorageSegment> StorageDashboardView::visibleBuckets(const StorageDashboard& dashboard)
{
    std::vector<StorageSegment> segments;
    for (const auto& bucket : dashboard.buckets) {
        if (bucket.bytes <= 0) continue;
        segments.push_back({bucket.id, CatalogText::shown(bucket.titleKey), bucket.bytes, bucket.accentColor(), true});
    }
    return segments;
}

// The row order is the service's measurable bucket list, with system appended last only when the
// dashboard has a bucket of that id. A bucket whose id is in neither gets no row.
std::vector<QString> StorageDashboardView::orderedBucketIDs(const StorageDashboard& dashboard)
{
    std::vector<QString> ids = StorageInventoryService::measurableBucketIDs();
    const bool hasSystem = std::any_of(dashboard.buckets.begin(), dashboard.buckets.end(),
                                       [](const StorageCategoryBucket& b) { return b.id == QStringLiteral("system"); });
    if (hasSystem) ids.push_back(QStringLiteral("system"));
    return ids;
}

// Produces one entry per ordered id, whether its bucket exists or not. dividerAfter is true for
// every entry but the last, so with three ids the first two carry a divider.
std::vector<StorageDashboardView::Entry> StorageDashboardView::entries(const StorageDashboard& dashboard)
{
    const std::vector<QString> ids = orderedBucketIDs(dashboard);
    std::vector<Entry> result;
    for (size_t i = 0; i < ids.size(); ++i) {
        const bool present = std::any_of(dashboard.buckets.begin(), dashboard.buckets.end(),
                                         [&](const StorageCategoryBucket& b) { return b.id == ids[i]; });
        result.push_back({ids[i], present, i + 1 < ids.size()});
    }
    return result;
}

// Returns an empty list without insights; otherwise it returns the categories with a positive
// total, in the insights' order, copied with an empty item list.
std::vector<ConsultantCategorySummary> StorageDashboardView::opportunitySummaries(const StorageDashboard& dashboard)
{
    std::vector<ConsultantCategorySummary> summaries;
    if (!dashboard.cleanupInsights) return summaries;
    for (const auto& summary : dashboard.cleanupInsights->categories) {
        // The rows need no items: a summary's groups hold the whole cleanup list.
        if (summary.totalBytes > 0)
            summaries.push_back({summary.category,
                                 summary.totalBytes,
                                 summary.itemCount,
                                 summary.aggregatedSafety,
                                 {},
                                 summary.sharedBytes});
    }
    return summaries;
}

void StorageDashboardView::setContent(const StorageDashboard& dashboard, const QString& volumeName,
                                      const QSet<QString>& pendingBucketIDs, bool dismissible)
{
    // This is stored before makeOverview runs, because makeOverview reads it to pick the title
    // block's cursor.
    dismissible_ = dismissible;
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(makeOverview(dashboard, volumeName, pendingBucketIDs));
    // The opportunities block is added only when at least one category has bytes;
    // makeOpportunities recomputes the same summaries.
    if (!opportunitySummaries(dashboard).empty()) column->addWidget(makeOpportunities(dashboard));

    // The new content is already built, so titleBlock_ points at the new title block before the
    // old content goes. deleteLater leaves the old widget's destruction to the event loop.
    if (content_) {
        layout_->removeWidget(content_);
        content_->deleteLater();
        content_->hide();
    }
    content_ = content;
    layout_->addWidget(content_);
}

QWidget* StorageDashboardView::makeOverview(const StorageDashboard& dashboard, const QString& volumeName,
                                            const QSet<QString>& pendingBucketIDs)
{
    auto* overview = new QWidget;
    overview->setObjectName(QStringLiteral("storageOverview"));
    auto* column = new QVBoxLayout(overview);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    titleBlock_ = new QWidget(overview);
    titleBlock_->setObjectName(QStringLiteral("storageTitleBlock"));
    auto* titles = new QVBoxLayout(titleBlock_);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    auto* title = Theme::plainLabel(Localization::text(QStringLiteral("home.storage.title")), TextStyle::title2,
                                    Theme::color(NamedColor::VessaInk), titleBlock_);
    title->setObjectName(QStringLiteral("storageTitle"));
    title->setFont(Theme::font(TextStyle::title2, QFont::DemiBold));
    titles->addWidget(title);
    auto* subtitle = Theme::plainLabel(
        Localization::formatted(QStringLiteral("home.storage.subtitle %@ %@"),
                                {formatted(dashboard.totalUsedBytes), volumeName}, QString()),
        TextStyle::subheadline, Theme::color(NamedColor::VessaMuted), titleBlock_);
    subtitle->setObjectName(QStringLiteral("storageSubtitle"));
    titles->addWidget(subtitle);
    titleBlock_->installEventFilter(this);
    titleBlock_->setCursor(dismissible_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    column->addWidget(titleBlock_);

    const std::vector<StorageSegment> segments = visibleBuckets(dashboard);
    // No bucket with bytes means no segments to size, so the grey placeholder bar stands in.
    if (segments.empty()) {
        column->addWidget(DashboardParts::placeholderBar(overview));
    } else {
        column->addWidget(DashboardParts::storageBar(segments, overview, [this](const QString& id) {
            emit bucketSelected(id);
        }));
    }

    auto* list = new QWidget(overview);
    list->setObjectName(QStringLiteral("bucketList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const Entry& entry : entries(dashboard)) {
        if (entry.hasBucket) {
            // hasBucket means entries found this id among the buckets, so the search cannot come
            // back empty here.
            const auto bucket = std::find_if(dashboard.buckets.begin(), dashboard.buckets.end(),
                                             [&](const StorageCategoryBucket& b) { return b.id == entry.id; });
            // Bucket rows have no explanation, so their title alone is shown in demi-bold. A
            // bucket that is still being measured shows the spinner instead of its size.
            DashboardRowButton::Content content{bucket->icon,
                                                bucket->accentColor(),
                                                CatalogText::shown(bucket->titleKey),
                                                QString(),
                                                formatted(bucket->bytes),
                                                pendingBucketIDs.contains(entry.id)};
            auto* row = new DashboardRowButton(content, list);
            row->setObjectName(QStringLiteral("bucketRow_") + entry.id);
            // The id is captured by value because the dashboard is only borrowed for this call,
            // while the lambda lives as long as the row.
            const QString id = bucket->id;
            connect(row, &QAbstractButton::clicked, this, [this, id] { emit bucketSelected(id); });
            rows->addWidget(row);
        }
        if (entry.dividerAfter) rows->addWidget(DashboardParts::rowDivider(list));
    }
    column->addWidget(list);
    return overview;
}

QWidget* StorageDashboardView::makeOpportunities(const StorageDashboard& dashboard)
{
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("opportunities"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(Theme::plainLabel(Localization::text(QStringLiteral("home.storage.cleanupOpportunities")),
                                        TextStyle::headline, Theme::color(NamedColor::VessaInk), block));
    const qint64 explained = dashboard.cleanupInsights ? dashboard.cleanupInsights->explainedBytes : 0;
    auto* subtitle = Theme::plainLabel(
        Localization::formatted(QStringLiteral("home.storage.cleanupOpportunities.subtitle %@"), {formatted(explained)},
                                formatted(explained)),
        TextStyle::subheadline, Theme::color(NamedColor::VessaMuted), block);
    subtitle->setObjectName(QStringLiteral("opportunitiesSubtitle"));
    titles->addWidget(subtitle);
    column->addLayout(titles);

    auto* list = new QWidget(block);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto summaries = opportunitySummaries(dashboard);
    for (const auto& summary : summaries) {
        const QString id = summary.category.id;
        // Opportunity rows take their accent from the category's section and carry an explanation
        // under the title.
        DashboardRowButton::Content content{summary.category.icon,
                                            CleanupSection::accentColor(summary.category.section.id),
                                            LocalizedTitles::consultantCategoryTitle(id),
                                            LocalizedTitles::consultantCategoryExplanation(id),
                                            formatted(summary.totalBytes),
                                            false};
        // Categories that reach the same files each count them: the row says how much it shares.
        if (summary.sharedBytes > 0)
            content.trailingNote = LocalizedStrings::figureShares(formatted(summary.sharedBytes));
        auto* row = new DashboardRowButton(content, list);
        row->setObjectName(QStringLiteral("opportunityRow_") + id);
        // Only rows that share bytes get the tooltip, and the same text serves as their accessible
        // description.
        if (summary.sharedBytes > 0) {
            row->setToolTip(LocalizedStrings::figureSharesHelp(formatted(summary.sharedBytes)));
            row->setAccessibleDescription(row->toolTip());
        }
        connect(row, &QAbstractButton::clicked, this, [this, id] { emit cleanupCategorySelected(id); });
        rows->addWidget(row);
        // Rows are compared by id, so every row but the last is followed by a divider.
        if (id != summaries.back().category.id) rows->addWidget(DashboardParts::rowDivider(list));
    }
    column->addWidget(list);
    return block;
}

bool StorageDashboardView::eventFilter(QObject* watched, QEvent* event)
{
    // A left release on the title block asks for dismissal only while the view is dismissible, and
    // the event is consumed then. Everything else reaches the base filter.
    if (watched == titleBlock_ && dismissible_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit dismissRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vessa
