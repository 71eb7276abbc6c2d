// The objects the application really builds at start-up, over a fixture home: what they find
// and where, as the person who started Vessa sees it.
#include "AppFixture.h"

#include "app/AppLaunch.h"
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/WindowModels.h"
#include "engine/CleanupExecuting.h"
#include "model/LocalizedStrings.h"
#include "model/LocalizedTitles.h"
#include "platform/StoreFolders.h"
#include "platform/UserDefaults.h"
#include "platform/services/SessionBus.h"
#include "platform/services/SingleInstance.h"
#include "ui/screens/ApplicationActivation.h"
#include "ui/screens/CleanupRowValues.h"
#include "viewmodels/BackgroundScanScheduler.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/HomeViewModel.h"

#include "support/EventPump.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include <fcntl.h>
#include <unistd.h>

// Readable failures: texts printed as text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace vessa {
namespace {

constexpr qint64 mebibyte = 1'048'576;

// The paths of each group's items, by group id.
std::map<QString, QStringList> pathsByGroup(const CleanupViewModel& model)
{
    std::map<QString, QStringList> paths;
    for (const CleanupGroup& group : model.groups()) {
        for (const ScannableItem& item : group.items) paths[group.id] << item.url;
    }
    return paths;
}

const ScannableItem* itemAt(const CleanupViewModel& model, const QString& path)
{
    for (const CleanupGroup& group : model.groups()) {
        for (const ScannableItem& item : group.items) {
            if (item.url == path) return &item;
        }
    }
    return nullptr;
}

// A home whose XDG variables move the cache, data and config folders: the window's scan finds
// what lies in the moved folders, and the Trash item it lists leaves with its Trash record.
TEST(ProductionWiring, TheWindowsScanLooksInTheXdgFoldersTheApplicationWasStartedWith)
{
    test::TempHome home;
    const QString movedPip = home.makeFile(QStringLiteral(".xcache/pip/wheels/a.whl"), 3 * mebibyte);
    home.makeFile(QStringLiteral(".cache/pip/wheels/b.whl"), mebibyte);
    const QString trashed = home.makeFile(QStringLiteral(".xdata/Trash/files/old-notes.txt"), 64 * 1024);
    const QString record = home.makeFile(QStringLiteral(".xdata/Trash/info/old-notes.txt.trashinfo"),
                                         QByteArray("[Trash Info]\nPath=/x/old-notes.txt\n"));
    home.makeFile(QStringLiteral(".xconfig/user-dirs.dirs"), QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/Baixados\"\n"));
    const QString installer = home.makeFile(QStringLiteral("Baixados/tool_1.0_amd64.deb"), 256 * 1024);
    home.makeFile(QStringLiteral(".xcache/JetBrains/IntelliJIdea2024.1/caches/a"), 2 * mebibyte);
    home.makeFile(QStringLiteral(".xcache/JetBrains/PyCharm2024.1/caches/a"), mebibyte);

    test::ScopedEnvironment environment;
    environment.set("HOME", home.path().toStdString());
    environment.set("XDG_CACHE_HOME", home.at(QStringLiteral(".xcache")).toStdString());
    environment.set("XDG_DATA_HOME", home.at(QStringLiteral(".xdata")).toStdString());
    environment.set("XDG_CONFIG_HOME", home.at(QStringLiteral(".xconfig")).toStdString());
    environment.unset("XDG_STATE_HOME");
    environment.unset("VESSA_DEMO_DATA");

    const AppServices services =
        AppServices::production(HomePlaces::at(home.path()), std::make_shared<SessionBus>(QString()));
    const WindowModels models = WindowModels::make(services, std::nullopt, /*isDevelopmentHost=*/false);
    CleanupViewModel& cleanup = *models.cleanup;
    ASSERT_TRUE(test::pumpEventsUntil([&] { return !cleanup.isRestoring(); }));
    bool ended = false;
    cleanup.startScan(false, [&] { ended = true; });
    ASSERT_TRUE(test::pumpEventsUntil([&] { return ended; }, std::chrono::seconds(60)));

    const auto paths = pathsByGroup(cleanup);
    const auto listed = [&](const char* group) {
        const auto found = paths.find(QString::fromLatin1(group));
        return found == paths.end() ? QStringList() : found->second;
    };
    EXPECT_EQ(listed("cache.pip"), QStringList{home.at(QStringLiteral(".xcache/pip"))}) << movedPip.toStdString();
    EXPECT_EQ(listed("trash"), QStringList{trashed});
    EXPECT_EQ(listed("installers.forgotten"), QStringList{installer});

    // Two IDEs' caches in one group read apart, each by the place it lies in.
    const QString ides = LocalizedTitles::probeTitle(QStringLiteral("cache.jetbrains"));
    for (const CleanupGroup& group : cleanup.groups()) {
        if (group.id != QLatin1String("cache.jetbrains")) continue;
        QStringList names;
        for (const CleanupItemRow& row : CleanupRowValues::itemRows(cleanup, group)) names << row.name;
        EXPECT_EQ(names, (QStringList{ides + QStringLiteral(" \u00B7 ~/.xcache/IntelliJIdea2024.1"),
                                      ides + QStringLiteral(" \u00B7 ~/.xcache/PyCharm2024.1")}));
    }
    EXPECT_EQ(listed("cache.jetbrains").size(), 2);

    // The executor the application built beside the window knows the same Trash.
    const ScannableItem* item = itemAt(cleanup, trashed);
    ASSERT_NE(item, nullptr);
    services.executor->deleteItem(*item);
    EXPECT_FALSE(QFile::exists(trashed));
    EXPECT_FALSE(QFile::exists(record));
}

// Every store the application's services write lies in a folder whose lock a running start
// holds: a start over any one of them finds it, however the XDG folders are spread.
TEST(ProductionWiring, EveryStoreTheApplicationWritesLiesInAFolderTheInstanceLockGuards)
{
    test::TempHome home;
    test::ScopedEnvironment environment;
    environment.set("HOME", home.path().toStdString());
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        environment.set(variable, home.at(QString::fromLatin1(variable).toLower()).toStdString());
    environment.unset("VESSA_DEMO_DATA");

    const HomePlaces places = HomePlaces::at(home.path());
    SingleInstance running(storeFolders(places));
    ASSERT_EQ(running.claim(), SingleInstance::Claim::claimed) << running.refusal().toStdString();
    const AppServices services = AppServices::production(places, std::make_shared<SessionBus>(QString()));
    for (const QString& store : {services.defaults->filePath(), services.scanCacheFile, services.enrichmentCacheFile,
                                 services.demotedPathsFile, services.storageInventoryFile}) {
        SCOPED_TRACE(store.toStdString());
        ASSERT_FALSE(store.isEmpty());
        SingleInstance another({QFileInfo(store).absolutePath()});
        EXPECT_EQ(another.claim(), SingleInstance::Claim::heldByAnother);
    }
}

// The settings file the application really opens: valid JSON of any depth, range or escape is
// read whole, so the user's switch next to it holds and every entry is written back as it was;
// a file that is not valid JSON is kept aside, byte for byte, before the first save replaces it.
TEST(ProductionWiring, TheApplicationsSettingsReadAnyValidFileWholeAndKeepAnUnreadableOneAside)
{
    const QByteArray unusual = QByteArray(R"({"x.deep":)") + QByteArray(17, '[') + "1" + QByteArray(17, ']') +
                               R"(,"x.big":1e400,"x.lone":"\ud800","vessa.backgroundRefreshEnabled":false})";
    const QByteArray damaged = "{\n  // mine\n  \"vessa.backgroundRefreshEnabled\": false\n}\n";
    struct Case {
        const char* name;
        QByteArray file;
        bool readable;
    };
    const Case cases[] = {{"valid JSON past what the store writes", unusual, true},
                          {"a comment, which JSON has not", damaged, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        test::ScopedEnvironment environment;
        environment.set("HOME", home.path().toStdString());
        environment.set("XDG_CONFIG_HOME", home.at("config").toStdString());
        environment.set("XDG_DATA_HOME", home.at("data").toStdString());
        environment.unset("VESSA_DEMO_DATA");
        const QString file = home.makeFile("config/Vessa/defaults.json", c.file);

        const HomePlaces places = HomePlaces::at(home.path());
        const AppServices services = AppServices::production(places, std::make_shared<SessionBus>(QString()));
        ASSERT_EQ(services.defaults->filePath(), file);
        EXPECT_EQ(BackgroundScanScheduler::isBackgroundRefreshEnabled(*services.defaults), !c.readable);
        services.defaults->setString(QStringLiteral("vessa.probe"), QStringLiteral("1"));
        const QByteArray saved = test::fileContents(file);
        EXPECT_TRUE(saved.contains(R"("vessa.probe":"1")")) << saved.toStdString();
        if (c.readable) {
            for (const QByteArray& entry :
                 {QByteArray(R"("x.deep":)") + QByteArray(17, '[') + "1" + QByteArray(17, ']'),
                  QByteArray(R"("x.big":1e400)"), QByteArray(R"("x.lone":"\ud800")"),
                  QByteArray(R"("vessa.backgroundRefreshEnabled":false)")}) {
                EXPECT_TRUE(saved.contains(entry)) << entry.toStdString();
            }
            EXPECT_FALSE(QFileInfo::exists(file + ".unreadable"));
        } else {
            EXPECT_EQ(test::fileContents(file + ".unreadable"), c.file);
        }
    }
}

// Counts the shows a widget gets that the window system started (a restore, a raise).
class SpontaneousShows : public QObject {
public:
    explicit SpontaneousShows(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && event->spontaneous()) ++count;
        return false;
    }
};

// The first scan runs when the main interface first comes on screen; minimizing and restoring
// the window, or a second start bringing it forward, shows it again without a new scan, so the
// user's own selection stays.
TEST(ProductionWiring, RestoringOrBringingTheWindowForwardStartsNoNewScan)
{
    test::AppFixture fixture;
    const QString pip = fixture.home.makeFile(QStringLiteral(".cache/pip/wheels/a.whl"), 2 * mebibyte);
    const QString trashed = fixture.home.makeFile(QStringLiteral(".local/share/Trash/files/old.iso"), 512 * 1024);
    ApplicationActivation activation;
    MainWindow window(fixture.services(), {std::nullopt, /*isDevelopmentHost=*/false, &activation});
    CleanupViewModel& cleanup = window.cleanupModel();
    int scans = 0;
    QObject::connect(&cleanup, &CleanupViewModel::phaseChanged, &cleanup, [&] {
        if (cleanup.phase().kind == CleanupPhase::Kind::scanning) ++scans;
    });
    auto* mainInterface = window.findChild<QWidget*>(QStringLiteral("mainInterface"));
    ASSERT_NE(mainInterface, nullptr);
    SpontaneousShows shows(mainInterface);

    window.show();
    ASSERT_TRUE(test::pumpEventsUntil([&] { return scans == 1 && cleanup.phase().kind == CleanupPhase::Kind::idle; },
                                      std::chrono::seconds(60)));
    const ScannableItem* pipItem = itemAt(cleanup, fixture.home.at(QStringLiteral(".cache/pip")));
    const ScannableItem* trashItem = itemAt(cleanup, trashed);
    ASSERT_NE(pipItem, nullptr) << pip.toStdString();
    ASSERT_NE(trashItem, nullptr);
    cleanup.setSelected(false, *pipItem);
    cleanup.setSelected(true, *trashItem);
    const QSet<FileUrl> chosen = cleanup.selectedItemIDs();

    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    window.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    window.setWindowState(Qt::WindowMinimized);
    AppLaunch::bringForward(window);
    QCoreApplication::processEvents();

    ASSERT_GE(shows.count, 2);  // the window system's shows did reach the main interface
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(cleanup.phase().kind, CleanupPhase::Kind::idle);
    EXPECT_EQ(cleanup.selectedItemIDs(), chosen);
}

// Files whose names are not valid text are left where they are, and the cleanup screen says how
// many: each once, though three probes list the Downloads folder.
TEST(ProductionWiring, TheCleanupScreenSaysHowManyNamesTheScanLeftOut)
{
    test::AppFixture fixture;
    fixture.home.makeFile(QStringLiteral(".local/share/Trash/files/kept.txt"), 64 * 1024);
    fixture.home.makeFolder(QStringLiteral("Downloads"));
    // Made and removed by their bytes: the temporary home cannot remove what it cannot name.
    const QByteArray home = QFile::encodeName(fixture.home.path());
    const QByteArray unnameable[] = {home + "/.local/share/Trash/files/relat\xf3rio.pdf",
                                     home + "/Downloads/instala\xe7\xe3o-antiga.deb"};
    for (const QByteArray& path : unnameable) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "data", 4), 4);
        ::close(fd);
    }
    const auto removeUnnameable = qScopeGuard([&] {
        for (const QByteArray& path : unnameable) ::unlink(path.constData());
    });
    ApplicationActivation activation;
    MainWindow window(fixture.services(), {std::nullopt, /*isDevelopmentHost=*/false, &activation});
    CleanupViewModel& cleanup = window.cleanupModel();
    window.show();
    ASSERT_TRUE(test::pumpEventsUntil(
        [&] { return cleanup.lastScanDate().has_value() && cleanup.phase().kind == CleanupPhase::Kind::idle; },
        std::chrono::seconds(60)));
    window.setSelection(AppSidebarDestination::cleanup);
    QWidget* banner = nullptr;
    ASSERT_TRUE(test::pumpEventsUntil([&] {
        banner = window.findChild<QWidget*>(QStringLiteral("skippedNamesBanner"));
        return banner != nullptr;
    }));
    auto* text = banner->findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), LocalizedStrings::bannerSkippedNames(2));
    EXPECT_TRUE(text->text().startsWith(QLatin1String("2 files and folders")));
}

}  // namespace
}  // namespace vessa
