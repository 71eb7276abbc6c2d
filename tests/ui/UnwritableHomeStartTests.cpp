// The application itself on a home whose ~/.config and ~/.local/share are another user's, as a
// program run with sudo leaves them: it opens, a second start gives way to it, it writes nothing
// until it can make its folders and lock them, and then saves what it could not. The runs are
// held to permission bits even where the tests run as root.
#include "platform/UserDefaults.h"
#include "viewmodels/BackgroundScanScheduler.h"

#include "support/PermissionChecksEnforced.h"
#include "support/TempHome.h"
#include "ui/ApplicationProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace vessa {
namespace {

using namespace std::chrono_literals;

// Another user, whose folders the test's user cannot write.
constexpr uid_t someUser = 65534;

bool giveTo(const QString& path, uid_t user, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), user, user) == 0 && ::chmod(name.constData(), mode) == 0;
}

void startHeldToPermissions(QProcess& vessa, const QString& home)
{
    vessa.setProcessEnvironment(test::applicationEnvironment(home, QString()));
    vessa.setProcessChannelMode(QProcess::MergedChannels);
    vessa.setChildProcessModifier([] {
        for (const int quit : {SIGTERM, SIGHUP, SIGINT}) std::signal(quit, SIG_DFL);
        if (!test::holdChildToPermissions()) ::_exit(126);
    });
    vessa.start(QStringLiteral(VESSA_APPLICATION), {});
}

TEST(UnwritableHomeStart, TheApplicationOpensWritesNothingUntilItHoldsItsFoldersAndASecondStartGivesWay)
{
    test::TempHome home;
    const QString config = home.makeFolder(".config");
    const QString share = home.makeFolder(".local/share");
    for (const QString& parent : {config, share}) {
        if (!giveTo(parent, someUser, 0755)) GTEST_SKIP() << "only root can give a folder to another user";
    }

    QProcess first;
    startHeldToPermissions(first, home.path());
    ASSERT_TRUE(first.waitForStarted());
    const auto stop = qScopeGuard([&first] {
        if (first.state() == QProcess::NotRunning) return;
        first.kill();
        first.waitForFinished();
    });
    const qint64 pid = first.processId();
    // Its window is up once it catches the signals a session ends it with.
    ASSERT_TRUE(test::waitWhileRunning(
        first,
        [&] {
            return test::catchesAll(pid, {SIGTERM, SIGHUP, SIGINT});
        },
        30s))
        << first.readAll().toStdString();

    QProcess second;
    startHeldToPermissions(second, home.path());
    ASSERT_TRUE(second.waitForFinished(30'000)) << "a second start ran beside the first";
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(QDir(share).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    // The folders are the user's again: the run's last save makes the settings folder, takes
    // its lock and writes what it could not before.
    for (const QString& parent : {config, share}) ASSERT_TRUE(giveTo(parent, ::getuid(), 0755));
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(first.waitForFinished(60'000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
    const QString settings = config + QStringLiteral("/Vessa/defaults.json");
    const UserDefaults saved(settings);
    EXPECT_TRUE(saved.string(QString::fromLatin1(BackgroundScanScheduler::lastRunKey)))
        << test::fileContents(settings).toStdString();
    EXPECT_TRUE(QFileInfo(config + QStringLiteral("/Vessa/instance.lock")).isFile());
}

}  // namespace
}  // namespace vessa
