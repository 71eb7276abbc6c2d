/*
 * Tests the launch path of the application: the application icon, the choice between a refusal
 * window and the main window in AppLaunch::firstWindow, which starts take the store locks, the
 * window that explains a start whose locks could not be taken, and that the main window paints
 * without waiting on a silent session bus. firstWindow receives a home resolution and a factory of
 * services, and the tests count calls to that factory to show that a refused home never reaches
 * it. The silent-bus test runs this same test binary again in a child process with a marker
 * variable set, so the child takes the other branch of the same test body.
 */
#include "AppFixture.h"

#include "app/AppLaunch.h"
#include "app/HomeRefusalWindow.h"
#include "app/RefusalWindow.h"
#include "model/Localization.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/HomeViewModel.h"

#include "support/BusFixtures.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

namespace vessa {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using HomeFolder::Refusal;

TEST(AppLaunch, TheApplicationIconDrawsAtEverySizeADesktopAsksFor)
{
    // Our icon is an SVG: without the toolkit's SVG support it would load as nothing.
    const QIcon icon = AppLaunch::applicationIcon();
    // A null icon means the source loaded as nothing, and the per-size checks below would have
    // nothing to measure.
    ASSERT_FALSE(icon.isNull());
    for (const int side : {16, 32, 64, 256}) {
        SCOPED_TRACE(side);
        // Each side asks the icon for a new pixmap, so a scalable source must draw as well at 16
        // as at 256.
        const QImage image = icon.pixmap(side, side).toImage();
        ASSERT_FALSE(image.isNull());
        // Counts every pixel with any alpha at all. More than a quarter of the area must be drawn:
        // at 16 by 16 that is 256 / 4 = 64, so at least 65 pixels, since the check is strictly
        // greater.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(opaque, image.width() * image.height() / 4) << "the icon drew next to nothing";
    }
}

TEST(AppLaunch, ARefusedHomeShowsWhyAndMakesNoServices)
{
    struct Case {
        const char* name;
        HomeFolder::Resolution home;
        QString expectedBody;
    };
    // A path holding markup. The body must show the tags as literal characters, which only a
    // plain-text rendering does.
    const QString hostile = QStringLiteral("/home/<b>ana</b>");
    // Each case pairs a resolution with the exact body it must produce. The not-a-folder text
    // substitutes the hostile path for its %@ placeholder, and the same root text is expected
    // whatever the third field of the resolution holds.
    const Case cases[] = {
        {"the root", {"/", Refusal::rootFolder, false}, Localization::text("homeFolder.refused.root")},
        {"the root from the account", {"/", Refusal::rootFolder, true}, Localization::text("homeFolder.refused.root")},
        {"not a folder",
         {hostile, Refusal::notAFolder, false},
         Localization::text("homeFolder.refused.notAFolder").replace("%@", hostile)},
        {"unknown", {"", Refusal::unknown, true}, Localization::text("homeFolder.refused.unknown")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int servicesMade = 0;
        // The factory only counts its calls and returns empty services, so any call at all shows
        // up in servicesMade.
        const auto window = AppLaunch::firstWindow(c.home,
                                                   [&servicesMade](const HomePlaces&) {
                                                       ++servicesMade;
                                                       return AppServices{};
                                                   },
                                                   {std::nullopt, false, nullptr});
        EXPECT_EQ(servicesMade, 0) << "a refused home must not get as far as the stores and the scan";
        // A refused home must produce a HomeRefusalWindow in particular, not just any window.
        ASSERT_NE(qobject_cast<HomeRefusalWindow*>(window.get()), nullptr);
        window->show();
        // Processing events after show lets the labels and layout settle before they are read.
        QCoreApplication::processEvents();
        const auto* title = window->findChild<QLabel*>("homeRefusalTitle");
        const auto* body = window->findChild<QTextEdit*>("homeRefusalBody");
        ASSERT_TRUE(title && body);
        EXPECT_EQ(title->text(), Localization::text("homeFolder.refused.title"));
        // Fails if the title shows its catalog key as text instead of the looked-up sentence.
        EXPECT_NE(title->text(), "homeFolder.refused.title");
        // Markup in the path is shown as it is, never obeyed.
        EXPECT_EQ(body->toPlainText(), c.expectedBody);
        EXPECT_TRUE(body->isReadOnly());
        // The refusal window must open at least 800 pixels wide.
        EXPECT_GE(window->width(), 800);
    }
}

// A demonstration writes no store: it takes no lock, so neither it nor a real start gives way to
// the other. A refused home gets no services, and no lock either.
TEST(AppLaunch, OnlyARealStartOverAnAcceptedHomeTakesTheStoreLocks)
{
    struct Case {
        const char* name;
        Refusal refusal;
        std::optional<QString> demoData;
        bool takesLocks;
    };
    const Case cases[] = {
        {"a real start", Refusal::none, std::nullopt, true},
        {"the hero demonstration", Refusal::none, QStringLiteral("hero"), false},
        {"the developers' demonstration", Refusal::none, QStringLiteral("devs"), false},
        {"the demonstration by its old name", Refusal::none, QStringLiteral("1"), false},
        {"an unknown demonstration name, which starts for real", Refusal::none, QStringLiteral("other"), true},
        {"a refused home", Refusal::rootFolder, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The home path is fixed, so only the refusal and the demonstration name decide. The
        // "other" case shows that only the listed names count as demonstrations, and any other
        // name takes the locks like a real start.
        EXPECT_EQ(AppLaunch::takesStoreLocks({"/home/ana", c.refusal, false}, c.demoData), c.takesLocks);
    }
}

// Started from the desktop there is no terminal: a start that cannot take its locks says why in a
// window, every place on a line of its own in the user's language, as plain text whatever the
// paths hold.
TEST(AppLaunch, ARefusedStartShowsWhyInAWindow)
{
    using Kind = LockObstacle::Kind;
    // Five obstacles of different kinds, three carrying an errno and two with 0, and one path
    // holding markup.
    const std::vector<LockObstacle> obstacles = {
        {"/home/ana/.config/Vessa", Kind::notAFolder, ENOTDIR},
        {"/home/ana/.config/Vessa.1", Kind::anotherUsers, 0},
        {"/home/ana/<b>odd</b>/Vessa.2/instance.lock", Kind::notALockFile, 0},
        {"/home/ana/.config/Vessa.3", Kind::cannotBeMade, EACCES},
        {"/home/ana/.config/Vessa/instance.lock", Kind::cannotBeLocked, ENOLCK},
    };
    InstanceRefusalWindow window(obstacles);
    window.show();
    QCoreApplication::processEvents();
    const auto* title = window.findChild<QLabel*>("instanceRefusalTitle");
    const auto* body = window.findChild<QTextEdit*>("instanceRefusalBody");
    ASSERT_TRUE(title && body);
    EXPECT_EQ(title->text(), Localization::text("instance.refused.title"));
    EXPECT_TRUE(body->isReadOnly());
    const QString text = body->toPlainText();
    const QStringList lines = text.split("\n");
    // None of these catalog key prefixes or placeholder marks may survive into the title or body.
    // An unreplaced %@ or $@ would mean a substitution was missed.
    for (const QString& raw : {QStringLiteral("instance.obstacle"), QStringLiteral("instance.refused"),
                               QStringLiteral("%@"), QStringLiteral("$@")}) {
        EXPECT_FALSE(title->text().contains(raw) || text.contains(raw)) << raw.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("<b>odd</b>"))) << "markup in a path is shown as it is";
    // One line for each obstacle, after the explanation, each naming its place.
    ASSERT_GE(lines.size(), qsizetype(obstacles.size()));
    // The obstacle lines are the last obstacles.size() lines of the body, here 5, in the same
    // order as the vector.
    const QStringList tail = lines.mid(lines.size() - qsizetype(obstacles.size()));
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
        SCOPED_TRACE(obstacles[i].text().toStdString());
        EXPECT_TRUE(tail[qsizetype(i)].contains(obstacles[i].path));
        // Obstacles with error 0 have no system message to check.
        if (obstacles[i].error != 0) {
            // The system message for the errno, for example the one for EACCES, must appear on
            // that obstacle's line. strerror's bytes are read in the local 8-bit encoding.
            EXPECT_TRUE(tail[qsizetype(i)].contains(QString::fromLocal8Bit(std::strerror(obstacles[i].error))));
        }
    }
    EXPECT_FALSE(window.windowTitle().isEmpty());
}

TEST(AppLaunch, AnAcceptedHomeOpensTheMainWindowOverIt)
{
    test::AppFixture fixture;
    QString placesHome;
    // placesHome records what the factory received, so the test can show that firstWindow hands
    // the accepted home's path on to it.
    const auto window = AppLaunch::firstWindow({fixture.home.path(), Refusal::none, false},
                                               [&](const HomePlaces& places) {
                                                   placesHome = places.home;
                                                   return fixture.services();
                                               },
                                               {QStringLiteral("hero"), true, nullptr});
    // The cast is non-null only when the first window is the main window.
    EXPECT_NE(qobject_cast<MainWindow*>(window.get()), nullptr);
    EXPECT_EQ(placesHome, fixture.home.path());
}

// Set in the copy of this program that runs on a silent session bus.
constexpr const char* silentBusMarker = "VESSA_TEST_ON_SILENT_SESSION_BUS";

TEST(AppLaunch, TheMainWindowPaintsWithoutWaitingForASilentSessionBus)
{
    // Only the child copy has the marker set, so one test body plays both roles: the child builds
    // the window, and the parent launches and judges the child.
    if (qEnvironmentVariableIsSet(silentBusMarker)) {
        // The copy: the production services and the window, as the application makes them.
        const auto start = Clock::now();
        {
            MainWindow window(AppServices::production(), {QStringLiteral("hero"), true, nullptr});
            window.show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(window.isVisible());
            EXPECT_LT(Clock::now() - start, 2s) << "the window waited for the bus";
        }
        // The child stops here and never starts a copy of its own.
        return;
    }
    test::TempHome home;
    // The bus lives under the temporary home. A bus that is not listening would test a refused
    // connection instead of a silent one.
    test::SilentBus silent(home.at("silent-bus"));
    ASSERT_TRUE(silent.isListening());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(silentBusMarker), "1");
    // The child talks to this bus instead of the desktop's, and its fresh XDG data and config
    // folders keep it away from any real stores.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", silent.address());
    environment.insert("XDG_DATA_HOME", home.makeFolder("data"));
    environment.insert("XDG_CONFIG_HOME", home.makeFolder("config"));
    QProcess copy;
    copy.setProcessEnvironment(environment);
    // Merging the channels keeps the child's test report and any errors in the one output that the
    // failure messages print.
    copy.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The filter makes the copy run only this test, named by its suite and test name, e.g.
    // AppLaunch.TheMainWindowPaintsWithoutWaitingForASilentSessionBus.
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    // The bound is only reached when the copy hangs on the bus.
    const bool finished = copy.waitForFinished(60'000);
    // A hung child is killed before its output is read, so the assertion below can report what it
    // printed.
    if (!finished) copy.kill();
    const std::string output = copy.readAll().toStdString();
    ASSERT_TRUE(finished) << "the start hung on a silent session bus\n" << output;
    EXPECT_EQ(copy.exitCode(), 0) << output;
    // An exit code of 0 would also follow if the filter matched no test. The PASSED line shows
    // that the one test really ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace vessa
