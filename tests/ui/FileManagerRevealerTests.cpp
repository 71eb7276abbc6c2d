/*
 * Exercises FileManagerRevealer both with and without a file manager on the session bus. When the
 * test is not already on a private bus, it writes a bus configuration, asks the support code to
 * run the test again under a private session bus built from it, and skips if that cannot be done.
 * Inside that run, revealOnPrivateBus first checks that reveal falls back to opening the item's
 * folder through the injected callback. It then registers FakeFileManager under the file manager's
 * service name and checks the ShowItems call it receives. The second test covers
 * nearestExistingFolder and the fallback on a connection that never reached a bus.
 */
#include "platform/gui/FileManagerRevealer.h"

#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace vessa;

namespace {


// A file manager that records what it is asked to show.
class FakeFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per ShowItems call, in arrival order; the checks read only the first.
    std::vector<QStringList> shown;
    std::vector<QString> startupIDs;

public slots:
    // The slot's name and arguments form the exported method, so ExportAllSlots makes a call from
    // the revealer land here as an array of URI strings plus a startup id.
    void ShowItems(const QStringList& uris, const QString& startupID)
    {
        shown.push_back(uris);
        startupIDs.push_back(startupID);
    }
};

// Blocks for up to 50 ms per pass waiting for events until done() holds or 30 seconds pass; the
// result is checked once more so a success on the last pass still counts.
template <typename Done>
bool pumpUntil(Done done)
{
    const QDeadlineTimer deadline(30'000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

void revealOnPrivateBus()
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A space in the folder name lets the test see the URL sent to the file manager
    // percent-encoded.
    const QString folder = home.path() + QStringLiteral("/a b");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/node_modules")));
    const QString item = folder + QStringLiteral("/node_modules");

    std::vector<QUrl> opened;
    // The callback records the fallback's URLs instead of opening anything.
    FileManagerRevealer revealer(QDBusConnection::sessionBus(), [&](const QUrl& url) { opened.push_back(url); });

    // No file manager on the bus: the folder holding the item opens, never the item.
    revealer.reveal(item);
    // On a live bus the fallback follows the failed call's answer, so events are pumped until it
    // arrives.
    ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.at(0), QUrl::fromLocalFile(folder));

    // A separate named connection plays the file manager, so it owns the service as a peer
    // distinct from the revealer's connection.
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "vessa-fake-file-manager");
    ASSERT_TRUE(serverBus.isConnected());
    FakeFileManager fileManager;
    ASSERT_TRUE(serverBus.registerObject(FileManagerRevealer::objectPath, &fileManager,
                                         QDBusConnection::ExportAllSlots));
    // The object is registered before the name is claimed, so a call that arrives as soon as the
    // name appears finds a receiver.
    ASSERT_TRUE(serverBus.registerService(FileManagerRevealer::serviceName));

    revealer.reveal(item);
    ASSERT_TRUE(pumpUntil([&] { return !fileManager.shown.empty(); }));
    ASSERT_EQ(fileManager.shown.at(0).size(), 1);
    EXPECT_EQ(fileManager.shown.at(0).at(0), QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(fileManager.shown.at(0).at(0).contains(QStringLiteral("a%20b")));
    EXPECT_EQ(fileManager.startupIDs.at(0), QString());
    // The answer is in: no folder was opened besides the first one.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 1u);

    // Drops the name, the object and the named connection so nothing remains on the bus.
    serverBus.unregisterService(FileManagerRevealer::serviceName);
    serverBus.unregisterObject(FileManagerRevealer::objectPath);
    QDBusConnection::disconnectFromBus("vessa-fake-file-manager");
}

// A session bus that starts no service on demand, so no real file manager can answer.
QString writeBusConfig(const QString& folder)
{
    // Returns an empty string when the file cannot be written, which the caller asserts against.
    // The policy lets any peer own any name and send anywhere, and the configuration names no
    // service directory to start services from.
    const QString path = folder + QStringLiteral("/session.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    return path;
}

}  // namespace

TEST(FileManagerRevealerOnTheBus, AsksTheFileManagerAndElseOpensTheParentFolder)
{
    // Inside the rerun the real checks run; the outer process only sets up and launches it.
    if (test::onPrivateSessionBus()) {
        revealOnPrivateBus();
        return;
    }
    QTemporaryDir configFolder;
    const QString config = writeBusConfig(configFolder.path());
    ASSERT_FALSE(config.isEmpty());
    // A false result means the private bus could not be started, so the test is skipped instead of
    // failed.
    if (!test::rerunOnPrivateSessionBus({QStringLiteral("--config-file=") + config})) {
        GTEST_SKIP() << "dbus-run-session is not installed (Debian package dbus-daemon), so the test against a "
                        "file manager on a private session bus did not run";
    }
}

// The cases: a file gives its own folder, a folder gives its parent with or without a trailing
// slash, missing components are climbed past up to the first that exists, and the root maps to
// itself.
TEST(FileManagerRevealer, FallbackFolderIsTheNearestExistingFolderAboveTheItem)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/x/y")));
    QFile file(home.path() + QStringLiteral("/x/y/run.sh"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        QString path;
        QString folder;
    };
    const Case cases[] = {
        {home.path() + QStringLiteral("/x/y/run.sh"), home.path() + QStringLiteral("/x/y")},
        {home.path() + QStringLiteral("/x/y"), home.path() + QStringLiteral("/x")},
        {home.path() + QStringLiteral("/x/y/"), home.path() + QStringLiteral("/x")},
        {home.path() + QStringLiteral("/x/gone/deeper/item"), home.path() + QStringLiteral("/x")},
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FileManagerRevealer::nearestExistingFolder(c.path), c.folder);
    }

    // Without a bus the fallback runs at once.
    std::vector<QUrl> opened;
    // A connection to a socket path that does not exist, so it is never connected.
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/vessa-bus"), "vessa-no-bus");
    FileManagerRevealer revealer(nowhere, [&](const QUrl& url) { opened.push_back(url); });
    revealer.reveal(home.path() + QStringLiteral("/x/y/run.sh"));
    // No events are pumped before this check: the fallback must have run inside reveal itself.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(home.path() + QStringLiteral("/x/y")));
    QDBusConnection::disconnectFromBus("vessa-no-bus");
}

#include "FileManagerRevealerTests.moc"
