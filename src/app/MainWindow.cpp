#include "app/MainWindow.h"

#include "model/Localization.h"
#include "platform/FullDiskAccessGate.h"
#include "platform/Updater.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"
#include "ui/components/WindowTitle.h"
#include "ui/screens/ApplicationActivation.h"
#include "ui/screens/CleanupToolbar.h"
#include "ui/screens/CleanupView.h"
#include "ui/screens/FullDiskAccessView.h"
#include "ui/screens/HomeView.h"
#include "ui/screens/BucketDetailView.h"
#include "ui/settings/SettingsWindow.h"
#include "viewmodels/BackgroundScanCoordinator.h"
#include "viewmodels/BackgroundScanScheduler.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/HomeViewModel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vessa {

namespace {

// Runs an action each time the watched widget comes on screen in its window: shown with the
// window, or put back in place of another page. A window restored, raised or brought forward
// shows its widgets again spontaneously; that is not a new appearance.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget* watched, std::function<void()> onShow) : QObject(watched), onShow_(std::move(onShow))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous()) onShow_();
        return false;
    }

private:
    std::function<void()> onShow_;
};

}  // namespace

MainWindow::MainWindow(AppServices services, Options options, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      options_(std::move(options)),
      models_(WindowModels::make(services_, options_.demoDataMode, options_.isDevelopmentHost))
{
    setObjectName(QStringLiteral("mainWindow"));
    // The access screen's title until the main interface replaces it with its screen's.
    setWindowTitle(WindowTitle::of(Localization::text(QStringLiteral("diskAccess.title"))));
    setMinimumSize(800, 500);
    resize(960, 640);
    activation_ = options_.activation ? options_.activation : ApplicationActivation::ofApplication(this);

    root_ = new QStackedWidget(this);
    root_->setObjectName(QStringLiteral("rootStack"));
    accessView_ = new FullDiskAccessView(root_);
    connect(accessView_, &FullDiskAccessView::checkRequested, this, &MainWindow::recheckFullDiskAccess);
    root_->addWidget(accessView_);
    setCentralWidget(root_);
    buildMenus();

    hasFullDiskAccess_ = services_.accessGate && services_.accessGate->hasFullDiskAccess();
    if (hasFullDiskAccess_) {
        root_->addWidget(buildMainInterface());
        root_->setCurrentWidget(mainInterface_);
    }
}

MainWindow::~MainWindow()
{
    // The scheduler outlives the window: it must not reach this window's list any more.
    if (services_.coordinator && services_.coordinator->viewModel() == models_.cleanup.get()) {
        services_.coordinator->setViewModel(nullptr);
    }
    delete settings_.data();
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(Localization::text(QStringLiteral("menu.file")));
    QAction* settings = file->addAction(Localization::text(QStringLiteral("menu.settings")));
    settings->setObjectName(QStringLiteral("settingsAction"));
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, this, [this] { showSettings(); });
    file->addSeparator();
    QAction* quit = file->addAction(Localization::text(QStringLiteral("menu.quit")));
    quit->setObjectName(QStringLiteral("quitAction"));
    // Named, not the platform theme's Quit: some themes bind none.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);

    QMenu* help = menuBar()->addMenu(Localization::text(QStringLiteral("menu.help")));
    QAction* about = help->addAction(Localization::text(QStringLiteral("menu.about")));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] { showSettings()->showTab(SettingsWindow::Tab::about); });
    checkForUpdates_ = help->addAction(Localization::text(QStringLiteral("menu.checkForUpdates")));
    checkForUpdates_->setObjectName(QStringLiteral("checkForUpdatesAction"));
    // Read once, when the menu is built: the updater's answer does not change while it runs.
    checkForUpdates_->setEnabled(services_.updater && services_.updater->canCheckForUpdates());
    connect(checkForUpdates_, &QAction::triggered, this, [this] {
        if (services_.updater) services_.updater->checkForUpdates();
    });

    // Keys that reach the cleanup screen from anywhere in the window.
    find_ = new QAction(this);
    find_->setObjectName(QStringLiteral("findAction"));
    find_->setShortcut(QKeySequence::Find);
    connect(find_, &QAction::triggered, this, &MainWindow::focusSearch);
    addAction(find_);
    scan_ = new QAction(this);
    scan_->setObjectName(QStringLiteral("refreshAction"));
    scan_->setShortcut(QKeySequence::Refresh);
    connect(scan_, &QAction::triggered, this, [this] { CleanupToolbar::runFullScan(*models_.cleanup); });
    connect(models_.cleanup.get(), &CleanupViewModel::phaseChanged, this,
            [this] { scan_->setEnabled(CleanupToolbar::canRunFullScan(*models_.cleanup)); });
    scan_->setEnabled(CleanupToolbar::canRunFullScan(*models_.cleanup));
    addAction(scan_);
}

void MainWindow::focusSearch()
{
    if (!mainInterface_ || isShowingAccessScreen()) return;
    setSelection(AppSidebarDestination::cleanup);
    if (cleanup_) cleanup_->toolbar()->focusSearch();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Settings belong to this window: they close with it, and the application ends.
    if (settings_) settings_->close();
    QMainWindow::closeEvent(event);
}

QWidget* MainWindow::buildMainInterface()
{
    mainInterface_ = new QSplitter(Qt::Horizontal, root_);
    auto* splitter = static_cast<QSplitter*>(mainInterface_);
    splitter->setObjectName(QStringLiteral("mainInterface"));
    splitter->setChildrenCollapsible(false);

    sidebar_ = new AppSidebar(splitter);
    sidebar_->setMinimumWidth(180);
    sidebar_->setMaximumWidth(260);
    connect(sidebar_, &AppSidebar::destinationChosen, this,
            [this](AppSidebarDestination destination) { setSelection(destination); });

    detail_ = new QStackedWidget(splitter);
    detail_->setObjectName(QStringLiteral("detailStack"));
    // Narrower than this, Home's cards and rows could no longer keep their words whole.
    detail_->setMinimumWidth(detailMinimumWidth);
    home_ = new HomeView(*models_.cleanup, *models_.home, *activation_, detail_);
    connect(home_, &HomeView::cleanupRequested, this, [this] { setSelection(AppSidebarDestination::cleanup); });
    detail_->addWidget(home_);
    // The cleanup screen is built the first time it is chosen: with a large list its summary
    // takes longer to build than the rest of the window, and Home comes first.
    cleanupSlot_ = new QWidget(detail_);
    detail_->addWidget(cleanupSlot_);

    inspector_ = new QWidget(splitter);
    inspector_->setObjectName(QStringLiteral("inspector"));
    inspector_->setMinimumWidth(260);
    inspector_->setMaximumWidth(420);
    inspectorLayout_ = new QVBoxLayout(inspector_);
    inspectorLayout_->setContentsMargins(0, 0, 0, 0);
    inspectorLayout_->setSpacing(0);
    auto* close = new QToolButton(inspector_);
    close->setObjectName(QStringLiteral("closeInspector"));
    close->setAutoRaise(true);
    close->setText(Theme::symbols().glyph(QStringLiteral("xmark")));
    close->setFont(Theme::symbols().font(16));
    connect(close, &QToolButton::clicked, this, &MainWindow::closeInspector);
    auto* closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(8, 8, 8, 0);
    closeRow->addStretch(1);
    closeRow->addWidget(close);
    inspectorLayout_->addLayout(closeRow);

    splitter->addWidget(sidebar_);
    splitter->addWidget(detail_);
    splitter->addWidget(inspector_);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({200, 760, 380});

    connect(models_.home.get(), &HomeViewModel::selectedBucketIDChanged, this, &MainWindow::updateInspector);
    connect(models_.home.get(), &HomeViewModel::dashboardChanged, this, &MainWindow::updateInspector);
    // The bucket's findings are worked out off the main thread and shown when they arrive, in
    // the panel already open: it keeps its place while the user reads it.
    connect(models_.home.get(), &HomeViewModel::bucketFindingsChanged, this, &MainWindow::updateInspectorFindings);
    connect(models_.home.get(), &HomeViewModel::awaitingBucketFindingsChanged, this,
            &MainWindow::updateInspectorFindings);
    new ShowWatcher(mainInterface_, [this] { mainInterfaceAppeared(); });
    updateDetail();
    return mainInterface_;
}

void MainWindow::mainInterfaceAppeared()
{
    if (services_.scheduler && services_.coordinator) {
        connectBackgroundRefresh(*services_.scheduler, *services_.coordinator, models_.cleanup.get());
    }
    if (!options_.isDevelopmentHost) {
        models_.home->startWatching();
        // Home, when it is the page shown, loads the inventory itself as it appears, right
        // after this; a second load here would only be replaced by that one.
        if (currentDetail() != home_) models_.home->loadInventory(models_.cleanup->sharedGroups());
    }
    if (startsFirstScan(options_.demoDataMode, options_.isDevelopmentHost)) {
        // A list restored from the scan cache is validated; otherwise everything is scanned. The
        // choice waits for the restore, which may still be reading the cache.
        models_.cleanup->startFirstScan();
    }
}

void MainWindow::setSelection(std::optional<AppSidebarDestination> destination)
{
    selection_ = destination;
    updateDetail();
}

QWidget* MainWindow::currentDetail() const
{
    return detail_ ? detail_->currentWidget() : nullptr;
}

void MainWindow::updateDetail()
{
    if (!detail_) return;
    const bool cleanup = selection_ == AppSidebarDestination::cleanup;
    sidebar_->setSelection(selection_);
    setWindowTitle(titleFor(cleanup));
    if (cleanup) ensureCleanupScreen();
    detail_->setCurrentWidget(cleanup ? static_cast<QWidget*>(cleanup_) : home_);
    updateInspector();
}

QString MainWindow::titleFor(bool cleanup)
{
    return WindowTitle::of(Localization::text(cleanup ? QStringLiteral("sidebar.cleanup") : QStringLiteral("home.title")));
}

void MainWindow::ensureCleanupScreen()
{
    if (cleanup_) return;
    cleanup_ = new CleanupView(*models_.cleanup, services_.timers, services_.revealer, detail_);
    detail_->insertWidget(detail_->indexOf(cleanupSlot_), cleanup_);
    detail_->removeWidget(cleanupSlot_);
    cleanupSlot_->deleteLater();
    cleanupSlot_ = nullptr;
}

bool MainWindow::isInspectorPresented() const
{
    return selection_.value_or(AppSidebarDestination::home) == AppSidebarDestination::home &&
           models_.home->selectedBucketID().has_value();
}

void MainWindow::closeInspector()
{
    models_.home->setSelectedBucketID(std::nullopt);
}

void MainWindow::updateInspector()
{
    if (!inspector_) return;
    const bool opening = isInspectorPresented() && inspector_->isHidden();
    inspector_->setVisible(isInspectorPresented());
    if (opening) fitInspector();
    std::optional<StorageCategoryBucket> bucket;
    if (isInspectorPresented() && models_.home->dashboard()) {
        bucket = models_.home->inspectedBucket(*models_.home->selectedBucketID());
    }
    // The bucket shown as it was keeps its panel, and the place the user reads in it: new
    // insights change only what was found in it.
    if (inspectorContent_ && bucket && bucket == inspectedBucket_) {
        updateInspectorFindings();
        return;
    }
    if (inspectorContent_) {
        inspectorLayout_->removeWidget(inspectorContent_);
        inspectorContent_->hide();
        inspectorContent_->deleteLater();
        inspectorContent_ = nullptr;
        inspectedBucket_.reset();
    }
    // A selected bucket the dashboard no longer holds leaves the inspector empty.
    if (!bucket) return;
    const QString id = bucket->id;
    auto* view = new BucketDetailView(*bucket, {}, inspector_);
    connect(view, &BucketDetailView::reviewInCleanupRequested, this, [this, id] { reviewInCleanup(id); });
    inspectorContent_ = view;
    inspectedBucket_ = bucket;
    updateInspectorFindings();
    inspectorLayout_->addWidget(view, 1);
    view->show();
}

void MainWindow::updateInspectorFindings()
{
    auto* view = qobject_cast<BucketDetailView*>(inspectorContent_);
    if (!view || !inspectedBucket_) return;
    // The panel of another bucket is replaced as the selection's change arrives.
    if (models_.home->selectedBucketID() != inspectedBucket_->id) return;
    if (models_.home->isAwaitingBucketFindings()) {
        view->setWorkingOut();
    } else {
        view->setFindings(models_.home->bucketShortcuts(*inspectedBucket_));
    }
}

void MainWindow::fitInspector()
{
    // The inspector opens as wide as it can while Home keeps a comfortable width beside it.
    auto* splitter = static_cast<QSplitter*>(mainInterface_);
    QList<int> sizes = splitter->sizes();
    if (sizes.size() != 3) return;
    const int room = sizes[1] + sizes[2];
    if (room <= 0) return;
    const int comfortable = 420;
    const int inspector = std::clamp(room - comfortable, inspector_->minimumWidth(), inspector_->maximumWidth());
    sizes[2] = std::min(inspector, std::max(inspector_->minimumWidth(), room - detailMinimumWidth));
    sizes[1] = room - sizes[2];
    splitter->setSizes(sizes);
}

void MainWindow::reviewInCleanup(const QString& bucketID)
{
    if (const auto bucket = models_.home->bucketWithID(bucketID)) {
        const auto summaries = models_.home->shortcutsForBucket(*bucket);
        if (!summaries.empty()) models_.cleanup->requestScrollToConsultantCategory(summaries.front().category.id);
    }
    models_.home->setSelectedBucketID(std::nullopt);
    setSelection(AppSidebarDestination::cleanup);
}

bool MainWindow::isShowingAccessScreen() const
{
    return root_->currentWidget() == accessView_;
}

void MainWindow::recheckFullDiskAccess()
{
    if (hasFullDiskAccess_) return;
    hasFullDiskAccess_ = services_.accessGate && services_.accessGate->hasFullDiskAccess();
    if (!hasFullDiskAccess_) return;
    root_->addWidget(buildMainInterface());
    root_->setCurrentWidget(mainInterface_);
}

SettingsWindow* MainWindow::showSettings()
{
    if (!settings_) {
        settings_ = new SettingsWindow({*services_.updater, *services_.notifications, *services_.defaults,
                                        services_.version, services_.contactEmail});
        settings_->setAttribute(Qt::WA_DeleteOnClose);
        // Alone on screen it could never bring the main window back: it never keeps the
        // application running by itself.
        settings_->setAttribute(Qt::WA_QuitOnClose, false);
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
    return settings_.data();
}

SettingsWindow* MainWindow::settingsWindow() const
{
    return settings_.data();
}

}  // namespace vessa
