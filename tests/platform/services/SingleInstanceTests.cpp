#include "platform/services/SingleInstance.h"

#include "support/BusFixtures.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace vessa {
namespace {

// Where a start runs: its home folder, its runtime folder (none: XDG_RUNTIME_DIR unset) and
// its session bus. XDG_STATE_HOME is unset, so the lock lives under the home folder.
struct Session {
    QString home;
    std::optional<QString> runtime;
    QString busAddress;
};

// The helper that stands in for a Vessa start (tests/platform/services/instance-helper).
class Start {
public:
    explicit Start(const Session& session)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), session.home);
        environment.remove(QStringLiteral("XDG_STATE_HOME"));
        if (session.runtime) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), *session.runtime);
        } else {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        }
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.busAddress);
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

QString noBusAt(test::TempHome& home)
{
    return QStringLiteral("unix:path=") + home.at("no-bus");
}

// The lock folder of a start whose home folder is home.at("user").
QString lockFolderOf(test::TempHome& home)
{
    return home.at("user/.local/state/Vessa");
}

// A first start takes the place (saying firstSays once it serves); a second asks it forward
// and ends; the first comes forward.
void expectSecondStartRaisesTheFirst(const Session& first, const Session& second, const QString& firstSays)
{
    Start one(first);
    ASSERT_EQ(one.nextLine(), firstSays);
    Start two(second);
    EXPECT_EQ(two.nextLine(), "raised");
    EXPECT_EQ(two.exitStatus(), 3);
    EXPECT_EQ(one.nextLine(), "activated");
    EXPECT_EQ(one.exitStatus(), 0);
}

TEST(SingleInstance, ASecondStartOnTheBusRaisesTheFirstAndEnds)
{
    test::TempHome home;
    test::BusDaemon daemon(home.path());
    if (!daemon.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    const Session session{home.makeFolder("user"), privateRuntimeFolder(home), daemon.address()};

    expectSecondStartRaisesTheFirst(session, session, "primary serving");
}

TEST(SingleInstance, WithoutABusTheLockKeepsItToOneAndASecondStartStillRaisesTheFirst)
{
    test::TempHome home;
    const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};

    // Killed outright, a first start leaves its lock file and socket behind but not its lock.
    {
        Start killed(session);
        ASSERT_EQ(killed.nextLine(), "primary");
        EXPECT_TRUE(QFileInfo(lockFolderOf(home) + "/instance.lock").isFile());
        killed.kill();
    }
    expectSecondStartRaisesTheFirst(session, session, "primary");
}

TEST(SingleInstance, AStartThatCannotReachTheRunningOneStillEnds)
{
    // The socket is gone (someone cleaned the folder): the lock alone still keeps it to one.
    test::TempHome home;
    const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};
    Start first(session);
    ASSERT_EQ(first.nextLine(), "primary");
    ASSERT_TRUE(QFile::remove(lockFolderOf(home) + "/instance.socket"));
    Start second(session);
    EXPECT_EQ(second.nextLine(), "running");
    EXPECT_EQ(second.exitStatus(), 3);
}

// Starts given different runtime folders, or none, are the same user's and find each other,
// on the bus and without it.
TEST(SingleInstance, StartsWithAndWithoutARuntimeFolderFindEachOther)
{
    test::TempHome home;
    const QString user = home.makeFolder("user");
    const QString runtime = privateRuntimeFolder(home);
    const QString otherRuntime = home.makeFolder("other-runtime");
    ::chmod(QFile::encodeName(otherRuntime).constData(), 0700);
    struct Case {
        const char* name;
        std::optional<QString> first;
        std::optional<QString> second;
    };
    const Case cases[] = {
        {"with, then without", runtime, std::nullopt},
        {"without, then with", std::nullopt, runtime},
        {"two runtime folders", runtime, otherRuntime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSecondStartRaisesTheFirst({user, c.first, noBusAt(home)}, {user, c.second, noBusAt(home)}, "primary");
    }
}

// Whatever is in the way of the lock, never two: the lock is made in a private place of ours
// beside it, which every start finds, and what was in the way is left as it was.
TEST(SingleInstance, ALockThatCannotBeTakenWhereItIsIsMadeBesideItAndStillKeepsItToOne)
{
    struct Case {
        const char* name;
        std::function<void(test::TempHome&, const QString& folder)> spoil;
        QString usedPlace;  // relative to the lock folder's parent
    };
    const auto makeFile = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone's data");
    };
    const Case cases[] = {
        {"the lock folder is open to others",
         [](test::TempHome&, const QString& folder) {
             ASSERT_TRUE(QDir().mkpath(folder));
             ::chmod(QFile::encodeName(folder).constData(), 0755);
         },
         "Vessa"},
        {"the lock is a link",
         [&](test::TempHome& home, const QString& folder) {
             ASSERT_TRUE(QDir().mkpath(folder));
             makeFile(home.at("elsewhere"));
             ASSERT_TRUE(QFile::link(home.at("elsewhere"), folder + "/instance.lock"));
         },
         "Vessa"},
        {"the lock is a folder",
         [](test::TempHome&, const QString& folder) { ASSERT_TRUE(QDir().mkpath(folder + "/instance.lock")); },
         "Vessa"},
        {"the lock folder is a file",
         [&](test::TempHome&, const QString& folder) {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
             makeFile(folder);
         },
         "Vessa.1"},
        {"the lock folder is a link",
         [](test::TempHome& home, const QString& folder) {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
             const QString target = home.makeFolder("linked");
             ::chmod(QFile::encodeName(target).constData(), 0700);
             ASSERT_TRUE(QFile::link(target, folder));
         },
         "Vessa.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};
        const QString folder = lockFolderOf(home);
        c.spoil(home, folder);
        expectSecondStartRaisesTheFirst(session, session, "primary");
        const QString used = QFileInfo(folder).path() + "/" + c.usedPlace;
        EXPECT_TRUE(QFileInfo(used).isDir());
        EXPECT_FALSE(QFileInfo(used).isSymLink());
        EXPECT_EQ(
            QFileInfo(used).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
            QFile::Permissions());
        // Nothing that was in the way was written to, followed or removed.
        if (QFile::exists(home.at("elsewhere"))) {
            EXPECT_TRUE(QFileInfo(folder + "/instance.lock").isSymLink());
            EXPECT_EQ(test::fileContents(home.at("elsewhere")), "someone's data");
        }
        if (QFileInfo(folder).isFile()) {
            EXPECT_EQ(test::fileContents(folder), "someone's data");
        }
        EXPECT_FALSE(QFile::exists(home.at("linked/instance.lock")));
    }
}

// A running start that took its lock beside a spoiled one is still found once the spoiled
// lock is cleaned up, when the next start would take the lock where it belongs.
TEST(SingleInstance, ALockTakenBesideIsStillFoundOnceThePlaceIsRepaired)
{
    test::TempHome home;
    const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};
    const QString folder = lockFolderOf(home);
    ASSERT_TRUE(QDir().mkpath(folder + "/instance.lock"));
    Start first(session);
    ASSERT_EQ(first.nextLine(), "primary");
    ASSERT_TRUE(QDir(folder).rmdir("instance.lock"));
    Start second(session);
    EXPECT_EQ(second.nextLine(), "raised");
    EXPECT_EQ(second.exitStatus(), 3);
    EXPECT_EQ(first.nextLine(), "activated");
}

// With no place that can hold the lock, no start opens a window: each says so and ends.
TEST(SingleInstance, WithNoPlaceForTheLockEveryStartRefuses)
{
    test::TempHome home;
    const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};
    const QString folder = lockFolderOf(home);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    for (const QString& place : {folder, folder + ".1", folder + ".2", folder + ".3"}) {
        QFile file(place);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    for (int start = 0; start < 2; ++start) {
        Start refused(session);
        EXPECT_EQ(refused.nextLine(), "refused");
        EXPECT_EQ(refused.exitStatus(), 5);
    }
    SingleInstance instance(folder);
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::refused);
    EXPECT_TRUE(instance.refusal().contains(folder + ".3")) << instance.refusal().toStdString();
}

TEST(SingleInstance, TheLockLivesInAPrivateFolderOfTheStateFolderNeverTheSharedTemporaryOne)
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
    const QByteArray runtimeBytes = runtime.toUtf8();
    const QByteArray sharedBytes = shared.toUtf8();
    const QByteArray stateBytes = home.at("state").toUtf8();
    const Case cases[] = {
        {"a runtime folder", runtimeBytes.constData(), nullptr, userHome + "/.local/state/Vessa"},
        {"no runtime folder", nullptr, nullptr, userHome + "/.local/state/Vessa"},
        {"a runtime folder open to others", sharedBytes.constData(), nullptr, userHome + "/.local/state/Vessa"},
        {"a state folder", runtimeBytes.constData(), stateBytes.constData(), home.at("state") + "/Vessa"},
        {"a relative state folder", nullptr, "state", userHome + "/.local/state/Vessa"},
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
        EXPECT_EQ(instance.claim(), SingleInstance::Claim::claimed);
        EXPECT_EQ(instance.lockPlace(), c.folder);
        EXPECT_EQ(QFileInfo(c.folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
}

}  // namespace
}  // namespace vessa
