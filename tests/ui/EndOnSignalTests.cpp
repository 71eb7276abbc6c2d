// The application itself, started as a session starts it and ended as a session ends it: by a
// signal rather than by closing its window.
#include "platform/UserDefaults.h"
#include "viewmodels/BackgroundScanScheduler.h"

#include "support/TempHome.h"
#include "ui/ApplicationProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vessa {
namespace {

using namespace std::chrono_literals;
using test::catchesAll;
using test::waitWhileRunning;

// The lock a save of the settings takes on their folder, held as another Vessa saving would hold it.
class HeldSaveLock {
public:
    explicit HeldSaveLock(const QString& folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    ~HeldSaveLock() { release(); }
    HeldSaveLock(const HeldSaveLock&) = delete;
    HeldSaveLock& operator=(const HeldSaveLock&) = delete;

    bool isHeld() const { return held_; }
    void release()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        held_ = false;
    }

private:
    int fd_ = -1;
    bool held_ = false;
};

// A settings change whose save gave up, because another process held the lock, is saved when
// the run ends on a signal as when its window closes: the window closes, the event loop returns
// and the settings are tried once more as the store closes. The change is the date background
// refresh records when the window first shows its screens, before it starts its first scan; the
// scan's cache on disk says that moment has passed.
TEST(EndOnSignal, TheRunEndsAsClosingItsWindowDoesAndSavesTheChangeWhoseSaveGaveUp)
{
    struct Case {
        const char* name;
        std::vector<int> sent;
    };
    const Case cases[] = {{"a logout or kill", {SIGTERM}},
                          {"a closed terminal", {SIGHUP}},
                          {"Ctrl+C", {SIGINT}},
                          {"a second signal while the run ends", {SIGTERM, SIGINT}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString settingsFolder = home.makeFolder(QStringLiteral(".config/Vessa"));
        const QString settings = settingsFolder + QStringLiteral("/defaults.json");
        const QString scanCache = home.at(QStringLiteral(".local/share/Vessa/scan-cache.json"));
        const QString runtime = home.makeFolder(QStringLiteral("runtime"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        HeldSaveLock lock(settingsFolder);
        ASSERT_TRUE(lock.isHeld());

        QProcessEnvironment environment = test::applicationEnvironment(home.path(), runtime);
        QProcess vessa;
        vessa.setProcessEnvironment(environment);
        vessa.setProcessChannelMode(QProcess::MergedChannels);
        // A session starts its programs with the default actions, whatever this test was given.
        vessa.setChildProcessModifier([] {
            for (const int quit : {SIGTERM, SIGHUP, SIGINT}) std::signal(quit, SIG_DFL);
        });
        vessa.start(QStringLiteral(VESSA_APPLICATION), {});
        ASSERT_TRUE(vessa.waitForStarted());
        const auto stop = qScopeGuard([&vessa] {
            if (vessa.state() == QProcess::NotRunning) return;
            vessa.kill();
            vessa.waitForFinished();
        });
        const qint64 pid = vessa.processId();

        ASSERT_TRUE(waitWhileRunning(
            vessa,
            [&] {
                return catchesAll(pid, {SIGTERM, SIGHUP, SIGINT}) && QFile::exists(scanCache);
            },
            30s))
            << vessa.readAll().toStdString();
        EXPECT_FALSE(QFile::exists(settings)) << "saved while another process held the lock";
        lock.release();
        for (const int signal : c.sent) ASSERT_EQ(::kill(pid_t(pid), signal), 0);

        const bool finished = vessa.waitForFinished(60'000);
        const std::string output = vessa.readAll().toStdString();
        ASSERT_TRUE(finished) << output;
        EXPECT_EQ(vessa.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(vessa.exitCode(), 0) << output;
        const UserDefaults saved(settings);
        EXPECT_TRUE(saved.string(QString::fromLatin1(BackgroundScanScheduler::lastRunKey)))
            << test::fileContents(settings).toStdString();
    }
}

}  // namespace
}  // namespace vessa
