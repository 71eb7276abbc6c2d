#include "platform/services/SingleInstance.h"

#include "platform/RunGuard.h"
#include "platform/UserDefaults.h"
#include "platform/services/InstanceStarts.h"
#include "support/QuietFork.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vessa {
namespace {

using test::dataFolderOf;
using test::noBusAt;
using test::Session;
using test::settingsFolderOf;
using test::Start;
using test::storeFoldersOf;

// Another user, whose folders the test's user cannot write.
constexpr uid_t someUser = 65534;

bool giveTo(const QString& path, uid_t user)
{
    return ::chown(QFile::encodeName(path).constData(), user, user) == 0;
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// What stands at ~/.config and ~/.local/share, as each case leaves them.
struct Blocked {
    const char* name;
    uid_t owner;
    mode_t mode;
};

// A sudo of a desktop program leaves folders of root's in a user's home: folders of another
// user's, which the user cannot write; a hand-made 0555 folder is the user's own and still takes
// nothing. Neither holds a store, so the start goes on, and writes no store there until it can
// take the folder's lock. The starts are held to permission bits even where the tests run as
// root.
TEST(UnwritableStoreFolders, AParentTheUserCannotWriteHoldsNoStoreAndTheStartGoesOn)
{
    const Blocked cases[] = {
        {"another user's", someUser, 0755},
        {"of mode 0555", ::getuid(), 0555},
    };
    for (const Blocked& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString user = home.makeFolder("user");
        for (const QString& parent : {home.makeFolder("user/.config"), home.makeFolder("user/.local/share")}) {
            if (!giveTo(parent, c.owner)) GTEST_SKIP() << "only root can give a folder to another user";
            ASSERT_TRUE(setMode(parent, c.mode));
        }
        Session session{user, std::nullopt, noBusAt(home)};
        session.heldToPermissions = true;

        Start first(session);
        ASSERT_EQ(first.nextLine(), "primary") << "a start refused where no store can be";
        Start second(session);
        EXPECT_EQ(second.nextLine(), "raised");
        EXPECT_EQ(first.nextLine(), "activated");
        EXPECT_EQ(first.exitStatus(), 0);

        Start running(session);
        ASSERT_EQ(running.nextLine(), "primary");
        EXPECT_EQ(running.save(), QStringList()) << "a store was written without its folder's lock";
        // The folders can take the stores again: the running start locks each before its
        // first write, and a later start still gives way to it.
        for (const QString& parent : {home.at("user/.config"), home.at("user/.local/share")}) {
            ASSERT_TRUE(giveTo(parent, ::getuid()));
            ASSERT_TRUE(setMode(parent, 0755));
        }
        EXPECT_EQ(running.save(), storeFoldersOf(home));
        for (const QString& folder : storeFoldersOf(home)) {
            EXPECT_TRUE(QFileInfo(folder + "/instance.lock").isFile()) << folder.toStdString();
            EXPECT_EQ(test::fileContents(folder + "/storage-inventory.json"), "{}");
        }
        Start later(session);
        EXPECT_EQ(later.nextLine(), "raised");
        EXPECT_EQ(running.nextLine(), "activated");
    }
}

// The store folder whose file system refuses locks, for the double below.
QByteArray refusingFolder;

// flock(2) on a file system that refuses locks under refusingFolder, and the real one elsewhere.
int refusesLocksUnderTheFolder(int fd, int operation)
{
    char path[4096] = {};
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), path, sizeof path - 1);
    const QByteArray file(path, length > 0 ? length : 0);
    if (file == refusingFolder || file.startsWith(refusingFolder + '/')) {
        errno = ENOLCK;
        return -1;
    }
    return ::flock(fd, operation);
}

// A store folder on a file system that refuses locks (NFS without its lock service) cannot be
// guarded, so nothing is written there; the start goes on, and still meets the next one on the
// folders on the way.
TEST(UnwritableStoreFolders, AStoreFolderWhoseFileSystemRefusesLocksIsNeverWritten)
{
    for (const auto& folderOf : {settingsFolderOf, dataFolderOf}) {
        test::TempHome home;
        const QString folder = folderOf(home);
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(QDir().mkpath(folder));
        refusingFolder = QFile::encodeName(folder);
        SingleInstance instance(storeFoldersOf(home), nullptr, refusesLocksUnderTheFolder);
        ASSERT_EQ(instance.claim(), SingleInstance::Claim::claimed) << instance.refusal().toStdString();
        EXPECT_FALSE(instance.mayWrite(folder + "/storage-inventory.json"));
        for (const QString& other : storeFoldersOf(home)) {
            if (other != folder) {
                EXPECT_TRUE(instance.mayWrite(other + "/storage-inventory.json"));
            }
        }
        EXPECT_TRUE(instance.mayWrite(home.at("elsewhere/notes.json"))) << "only the store folders are guarded";

        SingleInstance next(storeFoldersOf(home));
        EXPECT_EQ(next.claim(), SingleInstance::Claim::heldByAnother);
    }
}

// On a full home, the lock that needs no room is the same for every start, whatever runtime
// folder it was given or lacks: the second start gives way to the first, so does a start made
// after space was freed, and only the first writes the stores, once it holds their locks.
TEST(UnwritableStoreFolders, OnAFullHomeStartsMeetWhateverRuntimeFolderEachWasGiven)
{
    enum class Runtime { unset, set, other, linked, nameTaken, unusable };
    struct Case {
        const char* name;
        Runtime first;
        Runtime second;
    };
    const Case cases[] = {
        {"with, then without", Runtime::set, Runtime::unset},
        {"without, then with", Runtime::unset, Runtime::set},
        {"two runtime folders", Runtime::set, Runtime::other},
        {"a linked runtime folder, then one", Runtime::linked, Runtime::set},
        {"one, then a linked runtime folder", Runtime::set, Runtime::linked},
        {"a runtime folder whose names are taken, then one", Runtime::nameTaken, Runtime::other},
        {"no usable runtime or temporary folder, then one", Runtime::unusable, Runtime::set},
        {"one, then no usable runtime or temporary folder", Runtime::set, Runtime::unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString user = home.makeFolder("user");
        const QString runtime = home.makeFolder("runtime");
        const QString other = home.makeFolder("other-runtime");
        const QString taken = home.makeFolder("taken-runtime");
        for (const QString& folder : {runtime, other, taken}) ASSERT_TRUE(setMode(folder, 0700));
        const QString linked = home.makeLink("linked-runtime", runtime);
        // Whatever names a start might put in a runtime folder are taken by folders.
        for (const char* name : {"vessa-store-0.lock", "vessa-store-0.socket", "instance.lock", "vessa-0"})
            home.makeFolder(QStringLiteral("taken-runtime/") + name);
        const auto sessionFor = [&](Runtime given) {
            Session session{user, std::nullopt, noBusAt(home)};
            switch (given) {
                case Runtime::unset: break;
                case Runtime::set: session.runtime = runtime; break;
                case Runtime::other: session.runtime = other; break;
                case Runtime::linked: session.runtime = linked; break;
                case Runtime::nameTaken: session.runtime = taken; break;
                case Runtime::unusable:
                    session.runtime = home.at("nowhere");
                    session.environment = {{"TMPDIR", home.at("nowhere")}};
                    break;
            }
            return session;
        };
        const auto outcome = test::inPrivateMountNamespace([&]() -> int {
            if (::mount("none", QFile::encodeName(user).constData(), "tmpfs", 0, "size=256k,nr_inodes=64") != 0)
                return test::cannotMount;
            if (!test::fillWithFiles(user)) return 10;
            Start first(sessionFor(c.first));
            if (first.nextLine() != "primary") return 20;
            Start second(sessionFor(c.second));
            if (second.nextLine() != "raised") return 21;
            if (first.nextLine() != "activated") return 22;
            Session stays = sessionFor(c.first);
            stays.environment.emplace_back("VESSA_HELPER_STAYS", "1");
            Start running(stays);
            if (running.nextLine() != "primary") return 23;
            if (running.save() != QStringList()) return 24;
            for (const QString& filler : QDir(user).entryList({"filler-*"}, QDir::Files))
                QFile::remove(user + "/" + filler);
            // Space again: a start now makes the folders, and still gives way to the running one.
            Start later(sessionFor(c.second));
            if (later.nextLine() != "raised") return 30;
            if (running.nextLine() != "activated") return 31;
            // The running one takes the folders' locks before it writes there.
            if (running.save() != storeFoldersOf(home)) return 32;
            Start last(sessionFor(c.second));
            if (last.nextLine() != "raised") return 33;
            return 0;
        });
        if (!outcome) GTEST_SKIP() << "mounting is not allowed here";
        EXPECT_EQ(*outcome, 0);
    }
}

// A start that began without a store folder's lock and finds it held by another Vessa when it
// first writes there (one that met it nowhere else) writes no store there for the rest of its
// run; the other folder is its to write.
TEST(UnwritableStoreFolders, AStartThatFindsItsStoreFolderTakenBeforeItsFirstWriteNeverWritesThere)
{
    test::TempHome home;
    const QString user = home.makeFolder("user");
    const Session session{user, std::nullopt, noBusAt(home)};
    const auto outcome = test::inPrivateMountNamespace([&]() -> int {
        if (::mount("none", QFile::encodeName(user).constData(), "tmpfs", 0, "size=256k,nr_inodes=64") != 0)
            return test::cannotMount;
        if (!test::fillWithFiles(user)) return 10;
        Start running(session);
        if (running.nextLine() != "primary") return 20;
        for (const QString& filler : QDir(user).entryList({"filler-*"}, QDir::Files))
            QFile::remove(user + "/" + filler);
        const QString taken = settingsFolderOf(home);
        if (!QDir().mkpath(taken)) return 30;
        const int held = ::open(QFile::encodeName(taken + "/instance.lock").constData(), O_RDWR | O_CREAT, 0600);
        if (held < 0 || ::flock(held, LOCK_EX | LOCK_NB) != 0) return 31;
        if (running.save() != QStringList{dataFolderOf(home)}) return 32;
        ::close(held);
        if (running.save() != QStringList{dataFolderOf(home)}) return 33;
        if (QFileInfo::exists(taken + "/storage-inventory.json")) return 34;
        return 0;
    });
    if (!outcome) GTEST_SKIP() << "mounting is not allowed here";
    EXPECT_EQ(*outcome, 0);
}

// Another user can lock a folder of this user's that it can open: that lock is no Vessa of
// this user's, and does not keep this user's Vessa from starting.
TEST(UnwritableStoreFolders, AnotherUsersLockOnAFolderOnTheWayIsNoRunningVessa)
{
    test::TempHome home;
    ASSERT_TRUE(setMode(home.path(), 0755));
    const QString config = home.makeFolder("config");
    ASSERT_TRUE(setMode(config, 0755));
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t other = test::forkWhenPoolIsQuiet();
    ASSERT_GE(other, 0);
    if (other == 0) {
        char byte = 0;
        const bool locked =
            ::setgid(someUser) == 0 && ::setuid(someUser) == 0 &&
            ::flock(::open(QFile::encodeName(config).constData(), O_RDONLY | O_DIRECTORY), LOCK_EX) == 0;
        byte = locked ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(done[0], &byte, 1);
        ::_exit(0);
    }
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 1);
    {
        SingleInstance instance({config + "/Vessa"});
        EXPECT_EQ(instance.claim(), SingleInstance::Claim::claimed);
    }
    // The same lock held by this user's own process is a running Vessa.
    const int mine = ::open(QFile::encodeName(home.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(mine, LOCK_EX | LOCK_NB), 0);
    SingleInstance blocked({home.at("elsewhere/Vessa")});
    EXPECT_EQ(blocked.claim(), SingleInstance::Claim::heldByAnother);
    ::close(mine);
    char byte = 0;
    (void)!::write(done[1], &byte, 1);
    int status = 0;
    ::waitpid(other, &status, 0);
    for (const int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

// A settings file linked into a folder the instance holds a lock on for its run is still saved:
// the save lock on that folder does not wait on the process's own instance lock.
TEST(UnwritableStoreFolders, ASettingsLinkIntoAFolderTheInstanceLocksIsStillSaved)
{
    test::TempHome home;
    const QString store = home.makeFile("settings.json", QByteArray("{}"));
    const QString folder = home.makeFolder(".config/Vessa");
    home.makeLink(".config/Vessa/defaults.json", store);
    SingleInstance instance({folder});
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::claimed);
    instance.guardSaves();
    {
        UserDefaults defaults(folder + "/defaults.json", home.path());
        defaults.setBool(UserDefaultsKeys::backgroundRefreshEnabled, false);
    }
    EXPECT_EQ(test::fileContents(store), R"({"vessa.backgroundRefreshEnabled":false})");
    EXPECT_TRUE(QFileInfo(folder + "/defaults.json").isSymLink());
}

}  // namespace
}  // namespace vessa
