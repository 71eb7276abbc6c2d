// The application shell: Home while it loads, with its dashboard and with the inspector open,
// the access screen, the three settings tabs and the acknowledgements.

#include "ScreenshotPages.h"

#include "../AppFixture.h"
#include "../SharedFilesList.h"
#include "viewmodels/GroupFixtures.h"

#include "app/MainWindow.h"
#include "ui/screens/ApplicationActivation.h"
#include "ui/screens/BucketDetailView.h"
#include "ui/settings/AcknowledgementsDialog.h"
#include "ui/settings/SettingsWindow.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/HomeViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vessa::screenshots {
namespace {

// A page that owns what its widgets work on.
class Holder : public QWidget {
public:
    // Owns the services the windows work on. Members are destroyed in reverse order, so the
    // windows go before the activation and the fixture they were handed.
    test::AppFixture fixture;
    // Passed to MainWindow by address, so it has to outlive the window, which the member order
    // ensures.
    ApplicationActivation activation;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<SettingsWindow> settings;

    // The layout installs itself on the holder. Zero margins let the embedded widget fill the page
    // at exactly the registered size.
    Holder() { new QVBoxLayout(this); layout()->setContentsMargins(0, 0, 0, 0); }

    void embed(QWidget* widget)
    {
        // Qt::Widget turns a top-level window into a plain child. The unique_ptr member still
        // deletes it first, before the QWidget base cleans up its children.
        widget->setParent(this, Qt::Widget);
        layout()->addWidget(widget);
    }
};

std::unique_ptr<QWidget> mainWindowPage(bool granted, bool seeded, std::optional<QString> demo)
{
    auto holder = std::make_unique<Holder>();
    // The gate's answer decides whether MainWindow opens on its content or on the access screen
    // (see access-gate, which passes false).
    holder->fixture.gate->granted = granted;
    if (seeded) {
        // Seeds four buckets whose IDs include "library", the bucket the inspector pages select.
        holder->fixture.seedInventory({{QStringLiteral("applications"), 8'400'000'000},
                                       {QStringLiteral("documents"), 23'700'000'000},
                                       {QStringLiteral("media"), 61'200'000'000},
                                       {QStringLiteral("library"), 48'900'000'000}});
    }
    // Built only after the gate and inventory are set up, so the services it receives already
    // carry them. demo is forwarded unchanged.
    holder->window = std::make_unique<MainWindow>(holder->fixture.services(),
                                                  MainWindow::Options{std::move(demo), false, &holder->activation});
    holder->embed(holder->window.get());
    return holder;
}

MainWindow& windowOf(QWidget& page)
{
    // Valid only for pages made by mainWindowPage. Settings pages leave window null.
    return *static_cast<Holder&>(page).window;
}

// Lets the page's pending work land, the Home insights and the buckets' findings worked out on
// their worker included.
void settleEvents(QWidget& page)
{
    // Five passes let queued work run before the busy flags are read.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QElapsedTimer waited;
    waited.start();
    const HomeViewModel& home = windowOf(page).homeModel();
    // Waits in 50 ms slices for both jobs to finish, for at most 10 s. On timeout it returns
    // anyway and the picture shows whatever state was reached.
    while ((home.isBuildingInsights() || home.isWorkingOutBucketFindings()) && waited.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

std::unique_ptr<QWidget> settingsPage(SettingsWindow::Tab tab)
{
    auto holder = std::make_unique<Holder>();
    auto& f = holder->fixture;
    // Takes the updater, notifications and defaults from the fixture, along with the fixed string
    // "0.1" and an empty QString.
    holder->settings = std::make_unique<SettingsWindow>(
        SettingsServices{*f.updater, *f.notifications, *f.defaults, QStringLiteral("0.1"), QString()});
    // The tab is chosen before embedding, so the first layout pass already shows it.
    holder->settings->showTab(tab);
    holder->embed(holder->settings.get());
    return holder;
}

const Registration homeLoading{{QStringLiteral("home-loading"), {960, 640},
                                [] { return mainWindowPage(true, false, QStringLiteral("x")); },
                                [](QWidget& page) {
                                    // The first scan has started and found nothing yet.
                                    windowOf(page).cleanupModel().setPhase(CleanupPhase::scanning());
                                    // The phase is set before settling, so the loading state is
                                    // laid out before the grab.
                                    settleEvents(page);
                                }}};

const Registration homeDashboard{{QStringLiteral("home-dashboard"),
                                  {960, 900},
                                  [] { return mainWindowPage(true, true, QStringLiteral("hero")); },
                                  [](QWidget& page) { settleEvents(page); }}};

const Registration homeInspector{{QStringLiteral("home-inspector"), {1280, 800},
                                  [] { return mainWindowPage(true, true, QStringLiteral("hero")); },
                                  [](QWidget& page) {
                                      // Selects one of the seeded bucket IDs, which opens the
                                      // inspector on it.
                                      windowOf(page).homeModel().setSelectedBucketID(QStringLiteral("library"));
                                      settleEvents(page);
                                  }}};

// The window at its narrowest and at its default width with the inspector open, Home and the
// cleanup screen at 800 px, and both read right to left.
void openInspector(QWidget& page)
{
    windowOf(page).homeModel().setSelectedBucketID(QStringLiteral("library"));
    settleEvents(page);
}

void showCleanup(QWidget& page)
{
    // Switches the sidebar to the cleanup screen, then settles so its content lands.
    windowOf(page).setSelection(AppSidebarDestination::cleanup);
    settleEvents(page);
}

std::unique_ptr<QWidget> heroWindow()
{
    // One shared builder for the width, right-to-left and inspector pages below, each of which
    // differs only in size, settle or direction.
    return mainWindowPage(true, true, QStringLiteral("hero"));
}

// Each element is a static object, so it registers during static initialization just like a
// standalone Registration.
const Registration widths[] = {
    Registration{
        {QStringLiteral("home-dashboard-800"), {800, 900}, &heroWindow, [](QWidget& page) { settleEvents(page); }}},
    Registration{{QStringLiteral("home-inspector-800"), {800, 640}, &heroWindow, &openInspector}},
    Registration{{QStringLiteral("home-inspector-960"), {960, 640}, &heroWindow, &openInspector}},
    Registration{{QStringLiteral("home-dashboard-rtl"),
                  {960, 900},
                  &heroWindow,
                  [](QWidget& page) { settleEvents(page); },
                  Qt::RightToLeft}},
    Registration{{QStringLiteral("window-cleanup-800"), {800, 640}, &heroWindow, &showCleanup}},
    Registration{{QStringLiteral("window-cleanup-rtl"), {960, 640}, &heroWindow, &showCleanup, Qt::RightToLeft}},
};

// Home over a cleanup list whose parts share hard-linked files.
const Registration homeSharedFiles{{QStringLiteral("home-shared-files"), {960, 1000}, &heroWindow, [](QWidget& page) {
                                        // The groups are replaced on the window's own model after
                                        // construction, and the found total is then set to match
                                        // their total.
                                        CleanupViewModel& cleanup = windowOf(page).cleanupModel();
                                        cleanup.setGroups(test::sharedFilesList());
                                        cleanup.setFoundTotalBytes(cleanup.totalBytes());
                                        settleEvents(page);
                                    }}};

// The library's inspector over a list whose findings there share files: a package store linked
// into a tool's node_modules, a trashed export, and a pip cache whose wheel Documents links too.
void inspectSharedLibrary(QWidget& page)
{
    MainWindow& window = windowOf(page);
    const test::TempHome& home = static_cast<Holder&>(page).fixture.home;
    // The store and node_modules items carry the same storeFiles array, and the pip cache and the
    // Documents wheel carry the same wheel array. That shared data is what makes each pair share
    // files.
    const std::array<qint64, 4> storeFiles = {1, 20'975'616, 2, 1};
    const std::array<qint64, 4> wheel = {2, 6'100'000, 2, 1};
    using test::group;
    using test::item;
    using test::withLinks;
    // Five groups across four sections. The trash item has no link data, so it shares nothing.
    window.cleanupModel().setGroups({
        group("cache.pnpm", CleanupSection::caches(),
              {withLinks(item(home.at(".local/share/pnpm/store"), 21'000'000), {storeFiles})}),
        group("project.artifacts", CleanupSection::development(),
              {withLinks(item(home.at(".local/share/tools/app/node_modules"), 24'300'000), {storeFiles})}),
        group("trash", CleanupSection::system(), {item(home.at(".local/share/Trash/files/old-export"), 3'200'000)}),
        group("cache.pip", CleanupSection::caches(), {withLinks(item(home.at(".cache/pip"), 9'400'000), {wheel})}),
        group("downloads.stale", CleanupSection::downloads(),
              {withLinks(item(home.at("Documents/wheel-backup.whl"), 6'100'000), {wheel})}),
    });
    // Settling first lets the new groups' findings be worked out before the bucket is selected.
    // The second settle lets the opened inspector catch up.
    settleEvents(page);
    window.homeModel().setSelectedBucketID(QStringLiteral("library"));
    settleEvents(page);
}

// The same panel while the findings are still being worked out. The worker is quick on a list
// this small, so the panel is put back in the state it shows until they arrive.
void inspectLibraryWorkingOut(QWidget& page)
{
    inspectSharedLibrary(page);
    // Every BucketDetailView is forced back into its working-out state after the findings arrived.
    // One processEvents pass lets the views apply it before the grab.
    for (auto* view : page.findChildren<BucketDetailView*>()) view->setWorkingOut();
    QCoreApplication::processEvents();
}

const Registration inspectorStates[] = {
    Registration{{QStringLiteral("home-inspector-found"), {1280, 800}, &heroWindow, &inspectSharedLibrary}},
    Registration{{QStringLiteral("home-inspector-working-out"), {1280, 800}, &heroWindow, &inspectLibraryWorkingOut}},
    Registration{{QStringLiteral("home-inspector-found-800"), {800, 640}, &heroWindow, &inspectSharedLibrary}},
};

// With access refused and no inventory seeded, the window shows the access screen.
const Registration accessGate{
    {QStringLiteral("access-gate"), {960, 640}, [] { return mainWindowPage(false, false, QStringLiteral("hero")); }}};

const Registration settingsGeneral{
    {QStringLiteral("settings-general"), {460, 460}, [] { return settingsPage(SettingsWindow::Tab::general); }}};
// Same build as settings-general. The settle is left empty and only the direction is changed.
const Registration settingsGeneralRightToLeft{{QStringLiteral("settings-general-rtl"), {460, 460},
                                               [] { return settingsPage(SettingsWindow::Tab::general); }, {},
                                               Qt::RightToLeft}};
const Registration settingsUpdates{
    {QStringLiteral("settings-updates"), {460, 460}, [] { return settingsPage(SettingsWindow::Tab::updates); }}};
const Registration settingsAbout{
    {QStringLiteral("settings-about"), {460, 460}, [] { return settingsPage(SettingsWindow::Tab::about); }}};

// The dialog is built directly, with no Holder, because it needs no fixture.
const Registration acknowledgements{{QStringLiteral("acknowledgements"), {480, 420},
                                     [] { return std::make_unique<AcknowledgementsDialog>(); }}};

const Registration acknowledgementDetail{{QStringLiteral("acknowledgement-detail"), {480, 420},
                                          [] { return std::make_unique<AcknowledgementsDialog>(); },
                                          [](QWidget& page) { static_cast<AcknowledgementsDialog&>(page).showDetail(1); }}};

}  // namespace
}  // namespace vessa::screenshots
