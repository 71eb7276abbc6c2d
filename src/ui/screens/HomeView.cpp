/*
 * Builds the Home screen inside a vertically scrolling column: a header with free space, a
 * summary, the volume bar and legend, two shortcut cards, and a storage section holding at most
 * one child that gets swapped. Signals from the home and cleanup view models drive updateHeader,
 * updateCards and updateStorageSection, which read the models on each call rather than keeping
 * copies. One event filter serves the header, the quick actions title and the card group. Resizing
 * the group rearranges the card grid, and a left click on the header or the title clears a
 * selected bucket. The inventory reloads on non-spontaneous shows and on activation while the view
 * is visible.
 */
#include "ui/screens/HomeView.h"

#include "model/Localization.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/HomeShortcutCard.h"
#include "ui/components/Skeletons.h"
#include "ui/components/StorageBar.h"
#include "ui/components/StorageLegend.h"
#include "ui/components/Theme.h"
#include "ui/screens/ApplicationActivation.h"
#include "ui/screens/StorageDashboardView.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/HomeViewModel.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vessa {

namespace {

QString formatted(qint64 bytes)
{
    return sharedByteCountFormatter().string(bytes);
}

}  // namespace

HomeView::HomeView(CleanupViewModel& cleanup, HomeViewModel& home, ApplicationActivation& activation, QWidget* parent)
    : QWidget(parent), cleanup_(cleanup), home_(home)
{
    setObjectName(QStringLiteral("home"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The content widget follows the viewport's width and never scrolls sideways, so wrapped
    // labels and the card grid adapt to the width instead.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("homeScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(24);
    column->addWidget(makeHeader());
    column->addWidget(makeQuickActions());
    // The storage container persists; updateStorageSection swaps the single widget inside its
    // layout.
    auto* storage = new QWidget(content);
    storage->setObjectName(QStringLiteral("storageSection"));
    storageLayout_ = new QVBoxLayout(storage);
    storageLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(storage);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Every change that can alter the storage decision rebuilds the section; the header depends
    // only on the volume.
    connect(&home_, &HomeViewModel::volumeChanged, this, &HomeView::updateHeader);
    connect(&home_, &HomeViewModel::dashboardChanged, this, &HomeView::updateStorageSection);
    connect(&home_, &HomeViewModel::isLoadingInventoryChanged, this, &HomeView::updateStorageSection);
    connect(&home_, &HomeViewModel::pendingBucketIDsChanged, this, &HomeView::updateStorageSection);
    connect(&home_, &HomeViewModel::selectedBucketIDChanged, this, &HomeView::updateStorageSection);
    connect(&cleanup_, &CleanupViewModel::foundTotalBytesChanged, this, &HomeView::updateCards);
    // A phase change affects both the scan card's enabled state and the skeleton decision, which
    // looks at whether a scan is running.
    connect(&cleanup_, &CleanupViewModel::phaseChanged, this, [this] {
        updateCards();
        updateStorageSection();
    });
    connect(&cleanup_, &CleanupViewModel::groupsChanged, this, [this] {
        home_.applyCleanupInsights(cleanup_.sharedGroups());
        updateStorageSection();
    });
    // Coming back to the application refreshes only while Home is on screen.
    connect(&activation, &ApplicationActivation::becameActive, this, [this] {
        if (isVisible()) refresh();
    });

    updateHeader();
    updateCards();
    updateStorageSection();
}

// A pure decision table. With a dashboard, a scan that has found no groups and explained no bytes
// still shows the skeleton; otherwise the dashboard is shown. Without a dashboard, loading shows
// the skeleton and anything else shows nothing. For example, a dashboard with 0 explained bytes
// during a scan with no groups gives skeleton, and the same case with 5 explained bytes gives
// dashboard.
HomeView::StorageSectionContent HomeView::storageSectionContent(bool hasDashboard, bool isScanning, bool groupsEmpty,
                                                                qint64 explainedBytes, bool isLoadingInventory)
{
    if (hasDashboard) {
        // During a first scan with nothing found yet, the dashboard would show stale or empty
        // opportunities; the skeleton says that something is on its way.
        if (isScanning && groupsEmpty && explainedBytes == 0) return StorageSectionContent::skeleton;
        return StorageSectionContent::dashboard;
    }
    return isLoadingInventory ? StorageSectionContent::skeleton : StorageSectionContent::nothing;
}

void HomeView::refresh()
{
    // The inventory is loaded against the cleanup list's current groups.
    home_.loadInventory(cleanup_.sharedGroups());
}

void HomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window.
    // Only shows caused by the application itself reload here; activation covers returning to the
    // application.
    if (!event->spontaneous()) refresh();
}

QWidget* HomeView::makeHeader()
{
    // The header is created without a parent; the constructor's column layout reparents it to the
    // scroll content.
    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("homeHeader"));
    auto* column = new QVBoxLayout(header_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    available_ = Theme::plainLabel(QString(), TextStyle::largeTitle, Theme::color(NamedColor::VessaInk), header_);
    available_->setObjectName(QStringLiteral("availableAmount"));
    available_->setFont(Theme::font(TextStyle::largeTitle, QFont::Bold));
    available_->setWordWrap(true);
    column->addWidget(available_);
    summary_ = Theme::plainLabel(QString(), TextStyle::subheadline, Theme::color(NamedColor::VessaMuted), header_);
    summary_->setObjectName(QStringLiteral("volumeSummary"));
    summary_->setWordWrap(true);
    column->addWidget(summary_);
    volumeBar_ = new StorageBar(header_);
    volumeBar_->setObjectName(QStringLiteral("volumeBar"));
    volumeBar_->setBarHeight(14);
    volumeBar_->setMinSegmentWidth(6);
    column->addWidget(volumeBar_);
    legend_ = new StorageLegend(header_);
    legend_->setObjectName(QStringLiteral("volumeLegend"));
    column->addWidget(legend_);
    header_->installEventFilter(this);
    return header_;
}

QWidget* HomeView::makeQuickActions()
{
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("quickActions"));
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    quickActionsTitle_ = Theme::plainLabel(Localization::text(QStringLiteral("home.quickActionsTitle")),
                                           TextStyle::headline, Theme::color(NamedColor::VessaInk), group);
    quickActionsTitle_->setObjectName(QStringLiteral("quickActionsTitle"));
    quickActionsTitle_->installEventFilter(this);
    column->addWidget(quickActionsTitle_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // The card starts with an empty subtitle, which updateCards fills from the found total.
    reviewCard_ = new HomeShortcutCard({QStringLiteral("trash"), Localization::text(QStringLiteral("home.shortcut.reviewCleanup")), {}},
                                       false, [this] { emit cleanupRequested(); }, group);
    reviewCard_->setObjectName(QStringLiteral("reviewCleanupCard"));
    scanCard_ = new HomeShortcutCard({QStringLiteral("arrow.clockwise"), Localization::text(QStringLiteral("home.shortcut.scanNow")),
                                      Localization::text(QStringLiteral("home.shortcut.scanNow.subtitle"))},
                                     false, [this] { cleanup_.startScan(true); }, group);
    scanCard_->setObjectName(QStringLiteral("scanNowCard"));
    // This is set only after both cards exist, so eventFilter's null check on quickGrid_ also
    // guards its use of scanCard_.
    quickGrid_ = grid;
    grid->addWidget(reviewCard_, 0, 0);
    grid->addWidget(scanCard_, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    group->installEventFilter(this);
    return group;
}

// The threshold is 2 x 220 + 12 = 452. A width of 451 moves the scan card to row 1, column 0, and
// 452 puts it back beside the review card. The early return skips re-adding the card when it
// already sits in the wanted cell.
void HomeView::placeCards(int width)
{
    // Two cards side by side while each has room for its title; one above the other below that.
    const bool oneColumn = width < 2 * cardMinimumWidth + quickGrid_->horizontalSpacing();
    const int row = oneColumn ? 1 : 0;
    const int column = oneColumn ? 0 : 1;
    int at = quickGrid_->indexOf(scanCard_);
    int currentRow = 0, currentColumn = 0, rowSpan = 0, columnSpan = 0;
    quickGrid_->getItemPosition(at, &currentRow, &currentColumn, &rowSpan, &columnSpan);
    if (currentRow == row && currentColumn == column) return;
    quickGrid_->removeWidget(scanCard_);
    quickGrid_->addWidget(scanCard_, row, column);
    // With one column, the empty second column must not take a share of the width.
    quickGrid_->setColumnStretch(1, oneColumn ? 0 : 1);
}

void HomeView::updateHeader()
{
    const DiskVolumeInfo& volume = home_.volume();
    available_->setText(Localization::formatted(QStringLiteral("home.availableAmount %@"),
                                                {formatted(volume.availableBytes)}, formatted(volume.availableBytes)));
    summary_->setText(Localization::formatted(QStringLiteral("home.volumeSummary %@ %@"),
                                              {formatted(volume.totalBytes), volume.volumeName}, QString()));
    const std::vector<StorageSegment> segments = home_.volumeSegments();
    volumeBar_->setSegments(segments);
    legend_->setSegments(segments);
}

void HomeView::updateCards()
{
    const qint64 found = cleanup_.foundTotalBytes();
    ShortcutCardContent review = reviewCard_->content();
    // Any positive total, even 1 byte, gets the sized subtitle; zero or a negative total gets the
    // empty-list text.
    review.subtitle = found >= 1 ? Localization::formatted(QStringLiteral("home.shortcut.reviewCleanup.subtitle %@"),
                                                           {formatted(found)}, formatted(found))
                                 : Localization::text(QStringLiteral("home.shortcut.reviewCleanup.subtitleEmpty"));
    reviewCard_->setContent(review);
    // A scan cannot start while a delete runs either, nor in a demonstration; an enabled card
    // would do nothing then. The demonstration says why in the card's one line.
    ShortcutCardContent scan = scanCard_->content();
    scan.subtitle = Localization::text(cleanup_.isDemonstration() ? QStringLiteral("cleanup.scan.demonstration")
                                                                  : QStringLiteral("home.shortcut.scanNow.subtitle"));
    scanCard_->setContent(scan);
    scanCard_->setCardDisabled(cleanup_.phase().isBusy() || cleanup_.isDemonstration());
}

void HomeView::updateStorageSection()
{
    const auto& dashboard = home_.dashboard();
    // This is zero when there is no dashboard or the dashboard has no cleanup insights.
    const qint64 explained =
        dashboard && dashboard->cleanupInsights ? dashboard->cleanupInsights->explainedBytes : 0;
    const StorageSectionContent content =
        storageSectionContent(dashboard.has_value(), cleanup_.phase().kind == CleanupPhase::Kind::scanning,
                              cleanup_.groups().empty(), explained, home_.isLoadingInventory());

    // A shown skeleton is kept as is while the decision is still skeleton. A dashboard is always
    // rebuilt, so its pending rows and dismissibility follow the models. When nothing is shown and
    // nothing is wanted, storageContent_ is null and the code below only records the state.
    if (storageContent_ && (content != StorageSectionContent::dashboard && content == shownSection_)) return;
    if (storageContent_) {
        storageLayout_->removeWidget(storageContent_);
        // The widget is hidden at once, so it vanishes before deletion. deleteLater defers
        // destruction to the event loop, so an old view whose own signal led here is not destroyed
        // under its caller.
        storageContent_->hide();
        storageContent_->deleteLater();
        storageContent_ = nullptr;
    }
    shownSection_ = content;
    if (content == StorageSectionContent::skeleton) {
        storageContent_ = new StorageDashboardSkeleton;
    } else if (content == StorageSectionContent::dashboard) {
        auto* view = new StorageDashboardView;
        view->setContent(*dashboard, home_.volume().volumeName, home_.pendingBucketIDs(),
                         home_.selectedBucketID().has_value());
        connect(view, &StorageDashboardView::bucketSelected, this,
                [this](const QString& id) { home_.setSelectedBucketID(id); });
        connect(view, &StorageDashboardView::dismissRequested, this, &HomeView::clearBucketSelection);
        connect(view, &StorageDashboardView::cleanupCategorySelected, this, &HomeView::openCleanupCategory);
        storageContent_ = view;
    }
    if (storageContent_) {
        storageContent_->setObjectName(QStringLiteral("storageSectionContent"));
        storageLayout_->addWidget(storageContent_);
    }
}

void HomeView::clearBucketSelection()
{
    home_.setSelectedBucketID(std::nullopt);
}

// The scroll target is requested and the selection cleared before the screen switch is asked for.
void HomeView::openCleanupCategory(const QString& categoryID)
{
    cleanup_.requestScrollToConsultantCategory(categoryID);
    home_.setSelectedBucketID(std::nullopt);
    emit cleanupRequested();
}

bool HomeView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the card group's resizes matter here: the group is scanCard_'s parent, and its new
    // width decides the grid.
    if (event->type() == QEvent::Resize && quickGrid_ && watched == scanCard_->parentWidget()) {
        placeCards(static_cast<QResizeEvent*>(event)->size().width());
    }
    // A left release on the header or the quick actions title clears a selected bucket and is
    // consumed. With no selection, the event passes through.
    if ((watched == header_ || watched == quickActionsTitle_) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && home_.selectedBucketID()) {
        clearBucketSelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vessa
