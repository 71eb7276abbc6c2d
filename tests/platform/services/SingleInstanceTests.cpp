#include "platform/services/SingleInstance.h"

#include "support/BusFixtures.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <sys/stat.h>

namespace vessa {
namespace {

// The helper that stands in for a Vessa start (tests/platform/services/instance-helper).
class Start {
public:
    Start(const QString& runtimeFolder, const QString& busAddress)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(VESSA_INSTANCE_HELPER), {});
    }
    ~Start()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10'000);
        }
    }

    // The next line it prints, or "" when none came within patience.
    QString nextLine(int patienceMs = 20'000)
    {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(patienceMs)) return {};
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Its exit status once it ended, or -1 when it is still running after patience.
    int exitStatus(int patienceMs = 20'000)
    {
        if (!process_.waitForFinished(patienceMs)) return -1;
        return process_.exitCode();
    }
    void kill()
    {
        process_.kill();
        process_.waitForFinished(10'000);
    }

private:
    QProcess process_;
};

QString privateRuntimeFolder(test::TempHome& home)
{
    const QString folder = home.makeFolder("runtime");
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

// A first start takes the place (saying firstSays once it serves); a second asks it forward
// and ends; the first comes forward.
void expectSecondStartRaisesTheFirst(const QString& runtime, const QString& busAddress, const QString& firstSays)
{
    Start first(runtime, busAddress);
    ASSERT_EQ(first.nextLine(), firstSays);
    Start second(runtime, busAddress);
    EXPECT_EQ(second.nextLine(), "raised");
    EXPECT_EQ(second.exitStatus(), 3);
    EXPECT_EQ(first.nextLine(), "activated");
    EXPECT_EQ(first.exitStatus(), 0);
}

TEST(SingleInstance, ASecondStartOnTheBusRaisesTheFirstAndEnds)
{
    test::TempHome home;
    test::BusDaemon daemon(home.path());
    if (!daemon.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    const QString runtime = privateRuntimeFolder(home);

    expectSecondStartRaisesTheFirst(runtime, daemon.address(), "primary serving");
}

TEST(SingleInstance, WithoutABusTheLockKeepsItToOneAndASecondStartStillRaisesTheFirst)
{
    test::TempHome home;
    const QString runtime = privateRuntimeFolder(home);
    const QString noBus = QStringLiteral("unix:path=") + home.at("no-bus");

    // Killed outright, a first start leaves its lock file and socket behind but not its lock.
    {
        Start killed(runtime, noBus);
        ASSERT_EQ(killed.nextLine(), "primary");
        EXPECT_TRUE(QFileInfo(runtime + "/Vessa/instance.lock").isFile());
        killed.kill();
    }
    expectSecondStartRaisesTheFirst(runtime, noBus, "primary");
}

TEST(SingleInstance, AStartThatCannotReachTheRunningOneStillEnds)
{
    // The socket is gone (someone cleaned the folder): the lock alone still keeps it to one.
    test::TempHome home;
    const QString runtime = privateRuntimeFolder(home);
    const QString noBus = QStringLiteral("unix:path=") + home.at("no-bus");
    Start first(runtime, noBus);
    ASSERT_EQ(first.nextLine(), "primary");
    ASSERT_TRUE(QFile::remove(runtime + "/Vessa/instance.socket"));
    Start second(runtime, noBus);
    EXPECT_EQ(second.nextLine(), "running");
    EXPECT_EQ(second.exitStatus(), 3);
}

TEST(SingleInstance, TheLockLivesInAPrivateFolderNeverTheSharedTemporaryOne)
{
    test::TempHome home;
    const QString runtime = privateRuntimeFolder(home);
    const QString shared = home.makeFolder("shared");
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    const QString userHome = home.makeFolder("user");
    struct Case {
        const char* name;
        const char* runtime;  // nullptr: unset
        const char* state;    // nullptr: unset
        QString folder;
    };
    const QString runtimeValue = runtime;
    const QString sharedValue = shared;
    const QByteArray runtimeBytes = runtimeValue.toUtf8();
    const QByteArray sharedBytes = sharedValue.toUtf8();
    const QByteArray stateBytes = home.at("state").toUtf8();
    const Case cases[] = {
        {"the runtime folder", runtimeBytes.constData(), nullptr, runtime + "/Vessa"},
        {"no runtime folder", nullptr, nullptr, userHome + "/.local/state/Vessa"},
        {"a runtime folder open to others", sharedBytes.constData(), nullptr, userHome + "/.local/state/Vessa"},
        {"a relative runtime folder", "run", stateBytes.constData(), home.at("state") + "/Vessa"},
    };
    test::ScopedEnvironment environment;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", c.runtime}, std::pair{"XDG_STATE_HOME", c.state}}) {
            if (value) {
                environment.set(name, value);
            } else {
                environment.unset(name);
            }
        }
        EXPECT_EQ(SingleInstance::defaultLockFolder(userHome), c.folder);
        SingleInstance instance(SingleInstance::defaultLockFolder(userHome));
        EXPECT_TRUE(instance.claim());
        EXPECT_EQ(QFileInfo(c.folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
}

}  // namespace
}  // namespace vessa
