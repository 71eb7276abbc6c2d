/*
 * Drives the main window, the way its cleanup model is chosen, and the application's services
 * through their visible behaviour. Each test builds an AppFixture, whose gate, clock, volume,
 * updater and temporary home it sets or reads, and wraps a MainWindow in Window. It then acts
 * through sidebar selection, model setters, mouse clicks and key presses. Work done off the main
 * thread, such as restoring the cached list, building insights or a bucket's findings, is awaited
 * with pumpEventsUntil before results are read. The helper withCachesInTheLibrary moves the
 * sample's caches under the home so the library bucket reaches them.
 */
#include "AppFixture.h"

#include "app/HomeRefusalWindow.h"
#include "app/MainWindow.h"
#include "app/AppServices.h"
#include "app/WindowModels.h"
#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "model/LocalizedTitles.h"
#include "model/ScanCacheStore.h"
#include "platform/UserDefaults.h"
#include "probes/ByteCountFormatter.h"
#include "probes/DiskUsage.h"
#include "probes/ProbeRegistry.h"
#include "ui/components/CleanupActionBar.h"
#include "ui/components/DeleteConfirmationSheet.h"
#include "ui/components/HomeShortcutCard.h"
#include "ui/screens/AppSidebar.h"
#include "ui/screens/ApplicationActivation.h"
#include "ui/screens/CleanupToolbar.h"
#include "ui/screens/CleanupView.h"
#include "ui/screens/HomeView.h"
#include "ui/screens/BucketDetailView.h"
#include "ui/settings/AcknowledgementsDialog.h"
#include "ui/settings/SettingsWindow.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/HomeViewModel.h"

#include "support/EventPump.h"
#include "support/TempHome.h"
#include "support/ScopedEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace vessa {
namespace {

using test::AppFixture;

// Four buckets for seeded inventories, with the library largest at 30 GB.
const std::vector<std::pair<QString, qint64>> someBuckets = {
    {QStringLiteral("applications"), 3'000'000'000},
    {QStringLiteral("documents"), 12'000'000'000},
    {QStringLiteral("media"), 20'000'000'000},
    {QStringLiteral("library"), 30'000'000'000},
};

// activation is declared before window, so it is built first and destroyed after the MainWindow
// that holds its address.
struct Window {
    ApplicationActivation activation;
    std::unique_ptr<MainWindow> window;

    Window(const AppFixture& fixture, std::optional<QString> demo, bool developmentHost = false)
    {
        window = std::make_unique<MainWindow>(fixture.services(),
                                              MainWindow::Options{std::move(demo), developmentHost, &activation});
    }
    // Lets tests write window->… for the MainWindow. Where a raw widget is needed, as for QTest or
    // setActiveWindow, they use window.window.get().
    MainWindow* operator->() const { return window.get(); }
};

// The sample's groups with its caches put in the library, so that the library's bucket finds
// them (a bucket lists only what lies in its folders); each cache of size bytes when given.
std::vector<CleanupGroup> withCachesInTheLibrary(const AppFixture& fixture, const CleanupViewModel& cleanup,
                                                 std::optional<qint64> size = std::nullopt)
{
    // Works on a copy, so the model is unchanged until the caller passes the result to setGroups.
    auto groups = cleanup.groups();
    for (auto& group : groups) {
        if (group.id != QStringLiteral("discover.caches")) continue;
        for (auto& item : group.items) {
            // Both id and url become the path under the fixture's home. For example, an item named
            // "x" becomes home/.cache/x, which lies in the library's folders.
            item.id = item.url = fixture.home.at(QStringLiteral(".cache/") + item.name);
            // Only the caches group is touched, and sizes only when one is given.
            if (size) item.size = *size;
        }
    }
    return groups;
}

TEST(WindowModels, DemonstrationSwitchPicksTheListAndTheFirstScan)
{
    struct Case {
        std::optional<QString> value;
        CleanupModelChoice choice;
        bool firstScan;
    };
    // Only the exact values "devs", "1" and "hero" pick a sample, so "DEVS", an empty value and
    // "x" fall back to production. A first scan follows only when the variable is unset.
    const Case cases[] = {
        {QStringLiteral("devs"), CleanupModelChoice::developerSample, false},
        {QStringLiteral("1"), CleanupModelChoice::heroSample, false},
        {QStringLiteral("hero"), CleanupModelChoice::heroSample, false},
        {QStringLiteral("DEVS"), CleanupModelChoice::production, false},
        {QStringLiteral(""), CleanupModelChoice::production, false},
        {QStringLiteral("x"), CleanupModelChoice::production, false},
        {std::nullopt, CleanupModelChoice::production, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<unset>")).toStdString());
        EXPECT_EQ(cleanupModelChoice(c.value), c.choice);
        EXPECT_EQ(startsFirstScan(c.value, false), c.firstScan);
        // With the second argument true, no value starts a first scan.
        EXPECT_FALSE(startsFirstScan(c.value, true));
    }

    // The samples fill the list without a scan; the real stores start empty here.
    for (const auto& [value, hasGroups] :
         {std::pair{QStringLiteral("devs"), true}, {QStringLiteral("hero"), true}, {QStringLiteral("x"), false}}) {
        SCOPED_TRACE(value.toStdString());
        AppFixture fixture;
        Window window(fixture, value);
        window->show();
        // Samples arrive filled, while the production stores of the fixture start empty. In every
        // case the phase is still idle, so nothing was scanned.
        EXPECT_EQ(!window->cleanupModel().groups().empty(), hasGroups);
        EXPECT_EQ(window->cleanupModel().phase().kind, CleanupPhase::Kind::idle);
    }
}

TEST(MainWindow, BuildsItsModelsOnceHoweverOftenItsContentAppears)
{
    AppFixture fixture;
    // Denied access makes the window open on its access screen, so the content is built later.
    fixture.gate->granted = false;
    // A demoted-paths file of one entry. Construction on a development host is expected to remove
    // it.
    fixture.home.makeFile(QStringLiteral(".local/share/Vessa/demoted-paths.json"), QByteArray("[\"/x\"]"));
    const QString demoted = fixture.file(QStringLiteral("demoted-paths.json"));

    // A restored list of one group; afterwards the file is replaced by one of two groups, which
    // only a second restore would show.
    const auto& [groupID, metadata] = *ProbeRegistry::groupMetadataByID().begin();
    CleanupGroup group;
    group.id = groupID;
    group.title = groupID;
    group.icon = metadata.icon;
    group.section = metadata.section;
    group.items = {ScannableItem::atPath(fixture.home.at(QStringLiteral("a")), 1000, false, {QStringLiteral("p:a")})};
    ScanCacheStore cache(fixture.file(QStringLiteral("scan-cache.json")));
    // Saved before the window exists, so the restore at construction reads this one-group list.
    cache.save({QDateTime::currentDateTimeUtc(), 1000, {group}, std::nullopt, std::nullopt, {}});

    Window window(fixture, QStringLiteral("x"), /*developmentHost=*/true);
    EXPECT_FALSE(QFile::exists(demoted));  // the one construction cleared it
    // Restoring runs asynchronously, so the count is read only once it has finished.
    ASSERT_TRUE(test::pumpEventsUntil([&] { return !window->cleanupModel().isRestoring(); }));
    ASSERT_EQ(window->cleanupModel().groups().size(), 1u);
    CleanupGroup other = group;
    other.id = QStringLiteral("other");
    // A two-group list now lies on disk. If the models were rebuilt as the content reappears, the
    // group count below would become 2.
    cache.save({QDateTime::currentDateTimeUtc(), 2000, {group, other}, std::nullopt, std::nullopt, {}});
    CleanupViewModel* cleanup = &window->cleanupModel();
    HomeViewModel* home = &window->homeModel();
    // Baseline for the volume's reads. The end of the test only requires that reads did not go
    // backwards.
    const int volumeReads = fixture.volume->reads;

    // The content comes and goes: access screen, granted later, shown, hidden and shown again.
    fixture.home.makeFile(QStringLiteral(".local/share/Vessa/demoted-paths.json"), QByteArray("[\"/y\"]"));
    window->show();
    EXPECT_TRUE(window->isShowingAccessScreen());
    fixture.gate->granted = true;
    // Each of these steps brings the content back: two rechecks after access is granted, a hide
    // and show, and a trip through both destinations.
    window->recheckFullDiskAccess();
    window->recheckFullDiskAccess();
    window->hide();
    window->show();
    window->setSelection(AppSidebarDestination::cleanup);
    window->setSelection(AppSidebarDestination::home);

    EXPECT_EQ(&window->cleanupModel(), cleanup);
    EXPECT_EQ(&window->homeModel(), home);
    EXPECT_TRUE(QFile::exists(demoted));
    EXPECT_EQ(window->cleanupModel().groups().size(), 1u);
    // A single HomeView proves the home screen was not built again.
    EXPECT_EQ(window->findChildren<HomeView*>().size(), 1u);
    EXPECT_GE(fixture.volume->reads, volumeReads);
}

// A demonstration shows samples and scans nothing: the scan card and the toolbar's Scan are off
// and say why in one line, and a scan asked for anyway leaves the samples in place.
TEST(MainWindow, ADemonstrationScansNothingAndSaysWhy)
{
    const QString reason = Localization::text(QStringLiteral("cleanup.scan.demonstration"));
    // Different from its key, so the text has a translation. It is also a single line, as the card
    // subtitle and tool tip expect.
    ASSERT_NE(reason, QStringLiteral("cleanup.scan.demonstration"));
    EXPECT_FALSE(reason.contains(QLatin1Char('\n')));
    AppFixture fixture;
    Window window(fixture, QStringLiteral("hero"));
    window->show();
    auto* card = window->findChild<HomeShortcutCard*>(QStringLiteral("scanNowCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isEnabled());
    EXPECT_EQ(card->content().subtitle, reason);
    // The click lands on a disabled card, and the phase stays idle.
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(window->cleanupModel().phase().kind, CleanupPhase::Kind::idle);

    window->setSelection(AppSidebarDestination::cleanup);
    auto* scan = window->findChild<QAction*>(QStringLiteral("scanAction"));
    ASSERT_NE(scan, nullptr);
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_EQ(scan->toolTip(), reason);
    // Calling the model directly does not scan either, and the sample's three groups remain.
    window->cleanupModel().startScan(false);
    EXPECT_EQ(window->cleanupModel().phase().kind, CleanupPhase::Kind::idle);
    EXPECT_EQ(window->cleanupModel().groups().size(), 3u);
}

// Started as a demonstration, the application reads and writes none of the real stores.
TEST(AppServices, ADemonstrationKeepsThePreferencesAndHomesFiguresInMemory)
{
    test::TempHome home;
    test::ScopedEnvironment environment;
    // HOME and both XDG folders point into a temporary home, so any write the services made would
    // show up there.
    environment.set("HOME", home.path().toStdString());
    environment.set("XDG_CONFIG_HOME", home.at("config").toStdString());
    environment.set("XDG_DATA_HOME", home.at("data").toStdString());
    const AppServices services = AppServices::production(true);
    // A demonstration has no inventory file. Setting a preference then writes no defaults file and
    // creates neither folder.
    EXPECT_TRUE(services.storageInventoryFile.isEmpty());
    services.defaults->setBool(QString::fromLatin1(UserDefaultsKeys::backgroundRefreshEnabled), false);
    EXPECT_FALSE(QFile::exists(UserDefaults::standardFilePath(services.places)));
    EXPECT_FALSE(QDir(home.at("config")).exists());
    EXPECT_FALSE(QDir(home.at("data")).exists());
    // The production services, by contrast, get an inventory path, so the empty one is specific to
    // the demonstration.
    const AppServices real = AppServices::production(false);
    EXPECT_FALSE(real.storageInventoryFile.isEmpty());
}

TEST(MainWindow, AccessScreenStaysUntilTheGateSaysYes)
{
    AppFixture fixture;
    fixture.gate->granted = false;
    Window window(fixture, QStringLiteral("hero"));
    window->show();
    ASSERT_TRUE(window->isShowingAccessScreen());
    auto* granted = window->findChild<QPushButton*>(QStringLiteral("alreadyGranted"));
    ASSERT_NE(granted, nullptr);
    // Pressed while access is still denied, the button leaves the access screen in place.
    QTest::mouseClick(granted, Qt::LeftButton);
    EXPECT_TRUE(window->isShowingAccessScreen());
    fixture.gate->granted = true;
    QTest::mouseClick(granted, Qt::LeftButton);
    EXPECT_FALSE(window->isShowingAccessScreen());
    // Three checks: one before the clicks plus one per press.
    EXPECT_EQ(fixture.gate->checks, 3);
}

TEST(MainWindow, SidebarChoosesTheDetail)
{
    AppFixture fixture;
    Window window(fixture, QStringLiteral("hero"));
    window->show();
    auto* sidebar = window->findChild<AppSidebar*>();
    ASSERT_EQ(sidebar->count(), 2);
    EXPECT_EQ(sidebar->item(0)->text(), Localization::text(QStringLiteral("sidebar.home")));
    EXPECT_EQ(sidebar->item(1)->text(), Localization::text(QStringLiteral("sidebar.cleanup")));
    EXPECT_NE(qobject_cast<HomeView*>(window->currentDetail()), nullptr);

    // Clicks the centre of the Cleanup row inside the list's viewport, as a user would.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(1)).center());
    EXPECT_EQ(window->selection(), AppSidebarDestination::cleanup);
    EXPECT_NE(qobject_cast<CleanupView*>(window->currentDetail()), nullptr);
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(0)).center());
    EXPECT_NE(qobject_cast<HomeView*>(window->currentDetail()), nullptr);

    // Nothing selected counts as Home.
    window->setSelection(std::nullopt);
    EXPECT_NE(qobject_cast<HomeView*>(window->currentDetail()), nullptr);

    EXPECT_EQ(appSidebarDestination(QStringLiteral("home")), AppSidebarDestination::home);
    EXPECT_EQ(appSidebarDestination(QStringLiteral("cleanup")), AppSidebarDestination::cleanup);
    // The lookup is case-sensitive, so "Home" maps to nothing.
    EXPECT_EQ(appSidebarDestination(QStringLiteral("Home")), std::nullopt);
}

TEST(MainWindow, InspectorShowsOnlyOnHomeWithABucket)
{
    AppFixture fixture;
    fixture.seedInventory(someBuckets);
    Window window(fixture, QStringLiteral("hero"));
    window->show();
    // The seeded inventory must have produced a dashboard, or there would be no buckets to select.
    ASSERT_TRUE(window->homeModel().dashboard().has_value());

    struct Case {
        std::optional<AppSidebarDestination> selection;
        std::optional<QString> bucket;
        bool presented;
    };
    // The inspector is presented only with a bucket selected while Home, or nothing, is the
    // destination.
    const Case cases[] = {
        {AppSidebarDestination::home, std::nullopt, false},
        {AppSidebarDestination::home, QStringLiteral("library"), true},
        {std::nullopt, QStringLiteral("library"), true},
        {AppSidebarDestination::cleanup, QStringLiteral("library"), false},
        {AppSidebarDestination::home, QStringLiteral("media"), true},
        // A bucket the dashboard no longer holds: presented, but empty.
        {AppSidebarDestination::home, QStringLiteral("gone"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bucket.value_or(QStringLiteral("-")).toStdString());
        // The bucket is set before the destination, so each case ends with both applied.
        window->homeModel().setSelectedBucketID(c.bucket);
        window->setSelection(c.selection);
        EXPECT_EQ(window->isInspectorPresented(), c.presented);
        auto* inspector = window->findChild<QWidget*>(QStringLiteral("inspector"));
        EXPECT_EQ(inspector->isVisible(), c.presented);
        bool hasView = false;
        for (auto* view : inspector->findChildren<BucketDetailView*>()) hasView = hasView || view->isVisible();
        // A selected bucket missing from the dashboard presents the inspector with no visible
        // detail view.
        EXPECT_EQ(hasView, c.presented && c.bucket != QStringLiteral("gone"));
    }

    window->setSelection(AppSidebarDestination::home);
    window->homeModel().setSelectedBucketID(QStringLiteral("media"));
    // The close button clears the selected bucket, which in turn hides the inspector.
    QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("closeInspector")), Qt::LeftButton);
    EXPECT_EQ(window->homeModel().selectedBucketID(), std::nullopt);
    EXPECT_FALSE(window->isInspectorPresented());
}

TEST(MainWindow, ReviewInCleanupRevealsTheFirstCategoryWhenThereIsOne)
{
    AppFixture fixture;
    fixture.seedInventory(someBuckets);
    Window window(fixture, QStringLiteral("hero"));
    window->show();
    auto& home = window->homeModel();
    auto& cleanup = window->cleanupModel();
    // With the caches in the library, that bucket has findings and media has none.
    cleanup.setGroups(withCachesInTheLibrary(fixture, cleanup));
    // The insights of the new list are built on a worker and shown when they arrive.
    ASSERT_TRUE(test::pumpEventsUntil([&] { return !home.isBuildingInsights(); }));

    int revealed = 0;
    for (const QString& id : {QStringLiteral("media"), QStringLiteral("library")}) {
        SCOPED_TRACE(id.toStdString());
        // Clears the previous round's request so each bucket's outcome is observed on its own.
        cleanup.setPendingConsultantCategoryID(std::nullopt);
        cleanup.setScrollToConsultantCategoryPending(false);
        window->setSelection(AppSidebarDestination::home);
        home.setSelectedBucketID(id);
        // A bucket's findings are worked out asynchronously, so the shortcuts are read once they
        // are done.
        ASSERT_TRUE(test::pumpEventsUntil([&] { return !home.isWorkingOutBucketFindings(); }));
        const auto bucket = home.bucketWithID(id);
        ASSERT_TRUE(bucket.has_value());
        // These shortcuts decide what the click should ask for. None means no request and no
        // trigger.
        const auto summaries = home.shortcutsForBucket(*bucket);
        // The cleanup screen carries the request out (and clears it) once it shows, so what
        // was asked is recorded as it is set.
        std::optional<QString> asked;
        int triggers = 0;
        const auto c1 = QObject::connect(&cleanup, &CleanupViewModel::pendingConsultantCategoryIDChanged, [&] {
            if (cleanup.pendingConsultantCategoryID()) asked = cleanup.pendingConsultantCategoryID();
        });
        const auto c2 = QObject::connect(&cleanup, &CleanupViewModel::scrollToConsultantCategoryTriggerChanged, [&] {
            if (cleanup.scrollToConsultantCategoryTrigger()) ++triggers;
        });

        QAbstractButton* review = nullptr;
        // Several panels may hold a button of this name, so the visible one is used.
        for (auto* button : window->findChildren<QAbstractButton*>(QStringLiteral("reviewInCleanup"))) {
            if (button->isVisible()) review = button;
        }
        ASSERT_NE(review, nullptr);
        QTest::mouseClick(review, Qt::LeftButton);

        EXPECT_EQ(window->selection(), AppSidebarDestination::cleanup);
        EXPECT_EQ(home.selectedBucketID(), std::nullopt);
        // Disconnected before the next round, because both lambdas capture this round's locals by
        // reference.
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        if (summaries.empty()) {
            EXPECT_EQ(asked, std::nullopt);
            EXPECT_EQ(triggers, 0);
        } else {
            // The request names the first shortcut's category and fires the scroll trigger once.
            EXPECT_EQ(asked, summaries.front().category.id);
            EXPECT_EQ(triggers, 1);
            ++revealed;
            // The cleanup screen took the request: once carried out it is no longer pending.
            auto* screen = qobject_cast<CleanupView*>(window->currentDetail());
            ASSERT_NE(screen, nullptr);
            screen->refreshNow();
            // Once the screen has refreshed, the fake clock moves 50 ms past the scroll delay. The
            // delayed scroll then runs and clears the pending flag.
            fixture.clock->advance(std::chrono::milliseconds(CleanupView::scrollDelayMs + 50));
            EXPECT_FALSE(cleanup.scrollToConsultantCategoryPending());
        }
    }
    EXPECT_EQ(revealed, 1);  // the sample's caches belong to the library; media has none
}

// The inspector opens at once; the bucket's findings, worked out off the main thread, appear in
// it when they arrive, and follow the cleanup list.
TEST(MainWindow, TheInspectorShowsTheBucketsFindingsWhenTheyArrive)
{
    AppFixture fixture;
    fixture.seedInventory(someBuckets);
    Window window(fixture, QStringLiteral("hero"));
    window->show();
    auto& home = window->homeModel();
    auto& cleanup = window->cleanupModel();
    // Gives every library cache the same size, so two lists differ only in their figures.
    const auto withCachesOf = [&](qint64 size) { return withCachesInTheLibrary(fixture, cleanup, size); };
    cleanup.setGroups(withCachesOf(1'000'000));
    ASSERT_TRUE(test::pumpEventsUntil([&] { return !home.isBuildingInsights(); }));

    // The categories the visible panel lists, with their figures.
    auto shown = [&] {
        std::vector<QString> rows;
        for (auto* view : window->findChildren<BucketDetailView*>()) {
            if (!view->isVisible()) continue;
            for (auto* label : view->findChildren<QLabel*>(QStringLiteral("inspectorSummary")))
                rows.push_back(label->text());
        }
        return rows;
    };
    // The titles expected in the panel, in the order of the library's shortcuts.
    auto expected = [&] {
        std::vector<QString> rows;
        for (const auto& summary : home.shortcutsForBucket(*home.bucketWithID(QStringLiteral("library")))) {
            rows.push_back(LocalizedTitles::consultantCategoryTitle(summary.category.id));
        }
        return rows;
    };
    // The total line of the visible panel, or an empty text when there is none.
    auto foundTotal = [&] {
        for (auto* view : window->findChildren<BucketDetailView*>()) {
            if (!view->isVisible()) continue;
            if (auto* line = view->findChild<QLabel*>(QStringLiteral("inspectorFoundTotal"))) return line->text();
        }
        return QString();
    };

    home.setSelectedBucketID(QStringLiteral("library"));
    EXPECT_TRUE(window->isInspectorPresented());
    // Right after selection the inspector is open, but its findings are still pending and it lists
    // nothing.
    EXPECT_TRUE(home.isWorkingOutBucketFindings());
    EXPECT_TRUE(shown().empty());
    ASSERT_TRUE(test::pumpEventsUntil([&] { return !home.isWorkingOutBucketFindings(); }));
    const auto first = shown();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, expected());
    const QString firstTotal = foundTotal();

    // A new list: its findings replace the older ones once they arrive.
    cleanup.setGroups(withCachesOf(9'000'000));
    ASSERT_TRUE(
        test::pumpEventsUntil([&] { return !home.isBuildingInsights() && !home.isWorkingOutBucketFindings(); }));
    EXPECT_EQ(shown(), expected());
    // Each cache grew from 1,000,000 to 9,000,000 bytes, so the found total must change.
    EXPECT_NE(foundTotal(), firstTotal);
}

// Until the selected bucket's findings arrive, the panel says they are being worked out, lists
// none and its button waits: a press then would switch screens without showing them. They
// arrive in the same panel, counted as the dashboard counts (a file that two of them reach
// once, each part saying what it shares), and the button then shows them in the cleanup list.
TEST(MainWindow, ReviewInCleanupWaitsForTheBucketsFindingsThenRevealsThem)
{
    AppFixture fixture;
    fixture.seedInventory(someBuckets);
    Window window(fixture, QStringLiteral("hero"));
    window->show();
    auto& home = window->homeModel();
    auto& cleanup = window->cleanupModel();
    ASSERT_TRUE(test::pumpEventsUntil([&] { return !home.isBuildingInsights(); }));

    // A cache and a trashed folder of the library, each with a file of its own and a link of one
    // more file.
    const QString original = fixture.home.makeFile(QStringLiteral(".original/shared.bin"), 1024 * 1024);
    // Measured on disk rather than assumed, so the arithmetic below matches what the findings
    // count.
    const qint64 linkedBytes = DiskUsage::sizeOnDisk(original);
    std::vector<CleanupGroup> groups;
    for (const auto& [id, folder] : {std::pair{QStringLiteral("discover.caches"), QStringLiteral(".cache/browser")},
                                     {QStringLiteral("trash"), QStringLiteral(".local/share/Trash/files/old")}}) {
        fixture.home.makeFile(folder + QStringLiteral("/own.bin"), 64 * 1024);
        fixture.home.makeHardLink(folder + QStringLiteral("/shared.bin"), QStringLiteral(".original/shared.bin"));
        const GroupMetadata& metadata = ProbeRegistry::groupMetadataByID().at(id);
        CleanupGroup group;
        group.id = id;
        group.title = id;
        group.icon = metadata.icon;
        group.section = metadata.section;
        // The item starts at 0 bytes. Its real size is then measured together with its linked
        // files, which lets the shared file be counted once.
        ScannableItem item = ScannableItem::atPath(fixture.home.at(folder), 0, true, {QStringLiteral("p:") + id});
        item.size = DiskUsage::sizeOnDisk(item.url, {}, nullptr, &item.linkedFiles);
        group.items = {item};
        groups.push_back(group);
    }
    // The selection follows at once, while the insights of this list are still being built.
    cleanup.setGroups(groups);
    // Chosen while the insights of the new list are still being built.
    home.setSelectedBucketID(QStringLiteral("library"));

    BucketDetailView* view = nullptr;
    for (auto* candidate : window->findChildren<BucketDetailView*>()) {
        if (candidate->isVisible()) view = candidate;
    }
    ASSERT_NE(view, nullptr);
    // The QPointer goes null if the panel is destroyed, so the later comparison shows the same
    // panel lived on.
    const QPointer<BucketDetailView> panel(view);
    auto* review = view->findChild<QAbstractButton*>(QStringLiteral("reviewInCleanup"));
    ASSERT_NE(review, nullptr);
    // Counts the panel's widgets with a given object name.
    auto count = [&](const char* name) { return view->findChildren<QWidget*>(QLatin1String(name)).size(); };

    const QString waiting = Localization::text(QStringLiteral("home.storage.inspector.workingOut"));
    // The waiting text is translated, since it differs from its key.
    EXPECT_NE(waiting, QStringLiteral("home.storage.inspector.workingOut"));
    auto* working = view->findChild<QWidget*>(QStringLiteral("inspectorWorkingOut"));
    ASSERT_NE(working, nullptr);
    EXPECT_TRUE(working->isVisible());
    EXPECT_EQ(working->accessibleName(), waiting);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("inspectorWorkingOutText"))->text(), waiting);
    EXPECT_EQ(count("inspectorSummary"), 0);
    EXPECT_EQ(count("inspectorFoundTotal"), 0);
    EXPECT_FALSE(review->isEnabled());
    EXPECT_EQ(review->accessibleDescription(),
              Localization::text(QStringLiteral("home.storage.reviewInCleanup.waiting")));

    int triggers = 0;
    std::optional<QString> asked;
    QObject::connect(&cleanup, &CleanupViewModel::pendingConsultantCategoryIDChanged, [&] {
        if (cleanup.pendingConsultantCategoryID()) asked = cleanup.pendingConsultantCategoryID();
    });
    QObject::connect(&cleanup, &CleanupViewModel::scrollToConsultantCategoryTriggerChanged, [&] {
        if (cleanup.scrollToConsultantCategoryTrigger()) ++triggers;
    });
    // A press now does nothing at all: the user stays with the panel.
    QTest::mouseClick(review, Qt::LeftButton);
    EXPECT_EQ(window->selection(), AppSidebarDestination::home);
    EXPECT_EQ(home.selectedBucketID(), QStringLiteral("library"));
    EXPECT_EQ(triggers, 0);

    // Waits until the findings have arrived in the panel.
    ASSERT_TRUE(test::pumpEventsUntil([&] { return !home.isAwaitingBucketFindings(); }));
    // The panel the user was reading, not a new one.
    ASSERT_EQ(panel.data(), view);
    // The working-out indicator is removed, not merely hidden, because findChild no longer finds
    // it.
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("inspectorWorkingOut")), nullptr);
    EXPECT_TRUE(review->isEnabled());
    EXPECT_TRUE(review->accessibleDescription().isEmpty());

    const auto shortcuts = home.bucketShortcuts(*home.bucketWithID(QStringLiteral("library")));
    ASSERT_EQ(shortcuts.categories.size(), 2u);
    EXPECT_EQ(count("inspectorSummary"), 2);
    const qint64 rows = shortcuts.categories[0].totalBytes + shortcuts.categories[1].totalBytes;
    // Summing the rows counts the shared file twice, and the total counts it once. For example,
    // with 65,536 own bytes and 1,048,576 linked bytes on disk, the rows give 2,228,224 and the
    // total is 1,179,648.
    EXPECT_EQ(shortcuts.totalBytes, rows - linkedBytes);
    const auto& bytes = sharedByteCountFormatter();
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("inspectorFoundTotal"))->text(),
              Localization::formatted(QStringLiteral("home.storage.cleanupOpportunities.subtitle %@"),
                                      {bytes.string(shortcuts.totalBytes)}, bytes.string(shortcuts.totalBytes)));
    // Both categories reach the file; nothing is shared with another bucket.
    const auto notes = view->findChildren<QLabel*>(QStringLiteral("inspectorSummaryShares"));
    // Each category gets a note naming the linked bytes it shares.
    ASSERT_EQ(notes.size(), 2);
    for (auto* note : notes) {
        EXPECT_EQ(note->text(), LocalizedStrings::figureShares(bytes.string(linkedBytes)));
        EXPECT_EQ(note->accessibleDescription(), LocalizedStrings::figureSharesHelp(bytes.string(linkedBytes)));
    }
    // No shares note on the total, since no bytes are shared with another bucket.
    EXPECT_EQ(count("inspectorFoundShares"), 0);

    QTest::mouseClick(review, Qt::LeftButton);
    EXPECT_EQ(window->selection(), AppSidebarDestination::cleanup);
    EXPECT_EQ(home.selectedBucketID(), std::nullopt);
    EXPECT_EQ(asked, shortcuts.categories.front().category.id);
    EXPECT_EQ(triggers, 1);
    auto* screen = qobject_cast<CleanupView*>(window->currentDetail());
    ASSERT_NE(screen, nullptr);
    screen->refreshNow();
    fixture.clock->advance(std::chrono::milliseconds(CleanupView::scrollDelayMs + 50));
    EXPECT_FALSE(cleanup.scrollToConsultantCategoryPending());
}

TEST(MainWindow, SizeMenusAndOneSettingsWindow)
{
    AppFixture fixture;
    Window window(fixture, QStringLiteral("hero"));
    window->show();
    // Opens at 960 by 640. A resize below the 800 by 500 minimum is held at the minimum.
    EXPECT_EQ(window->size(), QSize(960, 640));
    EXPECT_EQ(window->minimumSize(), QSize(800, 500));
    window->resize(300, 200);
    EXPECT_GE(window->width(), 800);
    EXPECT_GE(window->height(), 500);

    // The fixture's updater, unless told it can check, leaves the command disabled.
    EXPECT_FALSE(window->checkForUpdatesAction()->isEnabled());
    auto* first = window->showSettings();
    auto* second = window->showSettings();
    // A second request returns the existing settings window rather than a new one.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->isVisible());
    window->findChild<QAction*>(QStringLiteral("aboutAction"))->trigger();
    EXPECT_EQ(window->settingsWindow(), first);
    // About reuses that same window and switches it to the About tab.
    EXPECT_EQ(first->tabs()->currentIndex(), static_cast<int>(SettingsWindow::Tab::about));

    // An updater that can check leaves the command enabled: the flag is read when the menu is built.
    AppFixture able;
    able.updater->canCheck = true;
    Window other(able, QStringLiteral("hero"));
    EXPECT_TRUE(other->checkForUpdatesAction()->isEnabled());
}

TEST(MainWindow, KeysFindScanAndClearTheSearch)
{
    AppFixture fixture;
    // Not a demonstration, which never scans.
    Window window(fixture, std::nullopt, true);
    window->show();
    // Makes the main window active so its keyboard shortcuts reach it.
    QApplication::setActiveWindow(window.window.get());
    EXPECT_EQ(window->findAction()->shortcut(), QKeySequence(QKeySequence::Find));
    EXPECT_EQ(window->refreshAction()->shortcut(), QKeySequence(QKeySequence::Refresh));

    // Find from Home opens the cleanup screen with the keyboard in its search field.
    QTest::keyClick(window.window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(window->selection(), AppSidebarDestination::cleanup);
    auto* cleanup = qobject_cast<CleanupView*>(window->currentDetail());
    ASSERT_NE(cleanup, nullptr);
    QLineEdit* search = cleanup->toolbar()->searchField();
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClicks(search, QStringLiteral("np"));
    EXPECT_EQ(window->cleanupModel().searchText(), QStringLiteral("np"));
    // Escape in the field clears both the field and the model's search text.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(window->cleanupModel().searchText().isEmpty());

    // Refresh follows the scan button's busy rule.
    struct Case {
        CleanupPhase phase;
        bool enabled;
    };
    // Scanning and cleaning count as busy and disable Refresh, while an error or idle leaves it
    // enabled.
    const Case cases[] = {{CleanupPhase::scanning(), false},
                          {CleanupPhase::cleaning(), false},
                          {CleanupPhase::error(QStringLiteral("x")), true},
                          {CleanupPhase::idle(), true}};
    for (const auto& c : cases) {
        window->cleanupModel().setPhase(c.phase);
        EXPECT_EQ(window->refreshAction()->isEnabled(), c.enabled);
        EXPECT_EQ(window->refreshAction()->isEnabled(), cleanup->toolbar()->scanAction()->isEnabled());
    }
    // Idle, Refresh starts a full scan as the button does (once the cached list is restored);
    // busy, it starts nothing.
    ASSERT_TRUE(test::pumpEventsUntil([&] { return !window->cleanupModel().isRestoring(); }));
    QTest::keyClick(window.window.get(), Qt::Key_F5);
    EXPECT_EQ(window->cleanupModel().phase().kind, CleanupPhase::Kind::scanning);
    // After cancelling, a cleaning phase tests that F5 starts nothing while busy.
    window->cleanupModel().cancelScan();
    window->cleanupModel().setPhase(CleanupPhase::cleaning());
    QTest::keyClick(window.window.get(), Qt::Key_F5);
    EXPECT_TRUE(window->cleanupModel().phase().isBusy());
    // Still busy, but not scanning, so F5 did not start a scan.
    EXPECT_FALSE(window->cleanupModel().phase().kind == CleanupPhase::Kind::scanning);
}

// Escape and Ctrl+W close the settings window, Ctrl+Q quits from the main window, and Escape
// empties the search from anywhere on the cleanup screen once no sheet is left to close.
TEST(MainWindow, KeysCloseSettingsQuitAndClearTheSearchFromAnywhere)
{
    AppFixture fixture;
    Window window(fixture, QStringLiteral("hero"));
    window->show();
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        // A QPointer, because closing may delete the window. The check then accepts a deleted
        // window as well as a hidden one.
        QPointer<SettingsWindow> settings = window->showSettings();
        QApplication::setActiveWindow(settings);
        QTest::keySequence(settings.data(), keys);
        EXPECT_TRUE(settings.isNull() || !settings->isVisible());
    }

    QApplication::setActiveWindow(window.window.get());
    auto* quit = window->findChild<QAction*>(QStringLiteral("quitAction"));
    ASSERT_NE(quit, nullptr);
    // Counts the quit action's triggers, so one Ctrl+Q must trigger it exactly once.
    QSignalSpy quitting(quit, &QAction::triggered);
    QTest::keyClick(window.window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitting.count(), 1);

    window->setSelection(AppSidebarDestination::cleanup);
    auto* cleanup = qobject_cast<CleanupView*>(window->currentDetail());
    ASSERT_NE(cleanup, nullptr);
    cleanup->refreshNow();
    window->cleanupModel().setSearchText(QStringLiteral("np"));
    QWidget* list = cleanup->listScrollArea();
    // Focus is on the list, not the search field, so Escape comes from elsewhere on the screen.
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());

    // An open sheet is closed first; the search stays.
    auto* sheet = cleanup->actionBar()->sheet();
    sheet->open();
    ASSERT_TRUE(sheet->isVisible());
    // Escape goes to whatever holds focus while the sheet is open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(window->cleanupModel().searchText(), QStringLiteral("np"));

    list->setFocus();
    // With no sheet left, the same key empties the search in the model and in the field.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(window->cleanupModel().searchText().isEmpty());
    EXPECT_TRUE(cleanup->toolbar()->searchField()->text().isEmpty());
}

// Every window and every screen of the main window reads "<page> — Vessa", in both languages.
TEST(WindowTitles, NameThePageThenTheApplication)
{
    struct Case {
        const char* lang;
        const char* home;
        const char* cleanup;
        const char* access;
        const char* settings;
        const char* acknowledgements;
        const char* deletion;
        const char* refusal;
    };
    // English and Brazilian Portuguese titles, each of the form "<page> — Vessa".
    const Case cases[] = {
        {"en_US.UTF-8", "Home — Vessa", "Cleanup — Vessa", "Access to your files — Vessa", "Settings — Vessa",
         "Acknowledgements — Vessa", "Delete — Vessa", "Home folder — Vessa"},
        {"pt_BR.UTF-8", "Início — Vessa", "Limpeza — Vessa", "Acesso aos seus arquivos — Vessa",
         "Configurações — Vessa", "Agradecimentos — Vessa", "Apagar — Vessa", "Pasta pessoal — Vessa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        test::ScopedEnvironment env;
        env.set("LANG", c.lang);
        // These variables take precedence over LANG, so they are unset to let LANG alone choose
        // the language.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.unset(name);
        // The fixture and windows are built inside the scope, so they are made under this case's
        // LANG.
        AppFixture fixture;
        Window window(fixture, QStringLiteral("hero"));
        window->show();
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.home));
        window->setSelection(AppSidebarDestination::cleanup);
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.cleanup));
        window->setSelection(AppSidebarDestination::home);
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.home));
        EXPECT_EQ(window->showSettings()->windowTitle(), QString::fromUtf8(c.settings));
        EXPECT_EQ(AcknowledgementsDialog().windowTitle(), QString::fromUtf8(c.acknowledgements));
        EXPECT_EQ(DeleteConfirmationSheet().windowTitle(), QString::fromUtf8(c.deletion));
        // A refusal window with an unknown refusal is enough to read its title.
        EXPECT_EQ(HomeRefusalWindow({QString(), HomeFolder::Refusal::unknown, true}).windowTitle(),
                  QString::fromUtf8(c.refusal));

        AppFixture refused;
        // A second fixture whose gate denies access, so its window opens on the access screen.
        refused.gate->granted = false;
        Window gated(refused, QStringLiteral("hero"));
        EXPECT_TRUE(gated->isShowingAccessScreen());
        EXPECT_EQ(gated->windowTitle(), QString::fromUtf8(c.access));
    }
}

TEST(MainWindow, HelpOrderAndClosingTakesSettingsAlong)
{
    AppFixture fixture;
    Window window(fixture, QStringLiteral("hero"));
    window->show();

    // Help: About, then Check for Updates right after it.
    auto* about = window->findChild<QAction*>(QStringLiteral("aboutAction"));
    QMenu* help = nullptr;
    // The Help menu is found as the menu that holds the About action.
    for (auto* menu : window->findChildren<QMenu*>()) {
        if (menu->actions().contains(about)) help = menu;
    }
    ASSERT_NE(help, nullptr);
    const auto actions = help->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions.at(0), about);
    EXPECT_EQ(actions.at(1), window->checkForUpdatesAction());

    // Settings never stay behind alone.
    QPointer<SettingsWindow> settings = window->showSettings();
    // Settings is not counted among the windows whose closing quits the application.
    EXPECT_FALSE(settings->testAttribute(Qt::WA_QuitOnClose));
    window->close();
    // Closing the main window closes or deletes the settings window too.
    EXPECT_TRUE(settings.isNull() || !settings->isVisible());
}

}  // namespace
}  // namespace vessa
