#include "platform/services/SingleInstance.h"

#include "platform/StoreFolders.h"

#include "platform/services/InstanceStarts.h"
#include "support/BusFixtures.h"
#include "support/SmallDisk.h"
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
#include <ostream>
#include <utility>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>

// Readable failures: texts printed as text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace vessa {
namespace {

using test::dataFolderOf;
using test::fillWithFiles;
using test::makeReadOnly;
using test::noBusAt;
using test::privateRuntimeFolder;
using test::removeSockets;
using test::Session;
using test::settingsFolderOf;
using test::Start;
using test::storeFoldersOf;
using test::XdgFolders;

// A first start takes the place (saying firstSays once it serves); a second asks it forward
// and ends; the first comes forward.
void expectSecondStartRaisesTheFirst(const Session& first, const Session& second, const QString& firstSays)
{
    Start one(first);
    ASSERT_EQ(one.nextLine(), firstSays);
    Start two(second);
    const QString said = two.nextLine();
    ASSERT_EQ(said, "raised") << "the second start did not find the first";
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

    // Without its sockets (it listens only a minute later), the bus alone carries the request.
    test::ScopedEnvironment environment;
    environment.set("VESSA_HELPER_LISTEN_AFTER_MS", "60000");
    Start one(session);
    ASSERT_EQ(one.nextLine(), "locked");
    ASSERT_EQ(one.nextLine(), "primary serving");
    environment.unset("VESSA_HELPER_LISTEN_AFTER_MS");
    Start two(session);
    EXPECT_EQ(two.nextLine(), "raised");
    EXPECT_EQ(one.nextLine(), "activated");
}

// Starts over stores that share nothing both run on one bus, where only the first owns the
// name: a start over the second's stores raises the second, not the one the name leads to.
TEST(SingleInstance, AStartRaisesTheVessaItSharesStoresWithNotAnotherOnTheSameBus)
{
    test::TempHome home;
    test::BusDaemon daemon(home.path());
    if (!daemon.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    const QString user = home.makeFolder("user");
    const auto session = [&](const char* stores) {
        return Session{user,
                       privateRuntimeFolder(home),
                       daemon.address(),
                       {{"XDG_CONFIG_HOME", home.at(QString::fromLatin1(stores) + "/config")},
                        {"XDG_DATA_HOME", home.at(QString::fromLatin1(stores) + "/data")}}};
    };
    Start first(session("first"));
    ASSERT_EQ(first.nextLine(), "primary serving");
    Start second(session("second"));
    ASSERT_EQ(second.nextLine(), "primary");

    Start third(session("second"));
    EXPECT_EQ(third.nextLine(), "raised");
    EXPECT_EQ(second.nextLine(), "activated");
}

TEST(SingleInstance, WithoutABusTheLockKeepsItToOneAndASecondStartStillRaisesTheFirst)
{
    test::TempHome home;
    const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};

    // Killed outright, a first start leaves its lock file and socket behind but not its lock.
    {
        Start killed(session);
        ASSERT_EQ(killed.nextLine(), "primary");
        for (const QString& folder : storeFoldersOf(home)) EXPECT_TRUE(QFileInfo(folder + "/instance.lock").isFile());
        killed.kill();
    }
    expectSecondStartRaisesTheFirst(session, session, "primary");
}

TEST(SingleInstance, AStartThatCannotReachTheRunningOneStillEnds)
{
    // A running one that does not answer (it does not listen yet, or its sockets beside the
    // locks were cleaned away): the locks alone still keep it to one.
    test::TempHome home;
    const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};
    test::ScopedEnvironment environment;
    environment.set("VESSA_HELPER_LISTEN_AFTER_MS", "60000");
    Start first(session);
    ASSERT_EQ(first.nextLine(), "locked");
    environment.unset("VESSA_HELPER_LISTEN_AFTER_MS");
    removeSockets(storeFoldersOf(home));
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

// Starts given different state folders find each other when they share any folder their
// stores are written to, whichever path reaches it; the second raises the first through the
// socket of the folder it found held.
TEST(SingleInstance, StartsThatShareAnyStoreFolderFindEachOtherWhateverTheirStateFolders)
{
    struct Case {
        const char* name;
        XdgFolders first;  // folders relative to the test's temporary folder
        XdgFolders second;
        const char* secondHome = "user";
    };
    const Case cases[] = {
        {"every store shared, the state folders differ",
         {{"XDG_STATE_HOME", "state1"}},
         {{"XDG_STATE_HOME", "state2"}}},
        {"only the settings folder shared",
         {{"XDG_CONFIG_HOME", "config"},
          {"XDG_DATA_HOME", "data1"},
          {"XDG_STATE_HOME", "state1"},
          {"XDG_CACHE_HOME", "cache1"}},
         {{"XDG_CONFIG_HOME", "config"},
          {"XDG_DATA_HOME", "data2"},
          {"XDG_STATE_HOME", "state2"},
          {"XDG_CACHE_HOME", "cache2"}}},
        {"only the data folder shared",
         {{"XDG_CONFIG_HOME", "config1"}, {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state1"}},
         {{"XDG_CONFIG_HOME", "config2"}, {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state2"}}},
        {"the settings folder through a linked XDG_CONFIG_HOME",
         {{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data1"}, {"XDG_STATE_HOME", "state1"}},
         {{"XDG_CONFIG_HOME", "linked-config"}, {"XDG_DATA_HOME", "data2"}, {"XDG_STATE_HOME", "state2"}}},
        {"the data folder through a linked XDG_DATA_HOME",
         {{"XDG_CONFIG_HOME", "config1"}, {"XDG_DATA_HOME", "linked-data"}, {"XDG_STATE_HOME", "state1"}},
         {{"XDG_CONFIG_HOME", "config2"}, {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state2"}}},
        {"one's data folder is the other's settings folder",
         {{"XDG_CONFIG_HOME", "shared"}, {"XDG_DATA_HOME", "data1"}, {"XDG_STATE_HOME", "state1"}},
         {{"XDG_CONFIG_HOME", "config2"}, {"XDG_DATA_HOME", "shared"}, {"XDG_STATE_HOME", "state2"}}},
        {"the home folder through a link",
         {{"XDG_STATE_HOME", "state1"}},
         {{"XDG_STATE_HOME", "state2"}},
         "linked-user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString user = home.makeFolder("user");
        home.makeLink("linked-user", user);
        home.makeLink("linked-config", home.makeFolder("config"));
        home.makeLink("linked-data", home.makeFolder("data"));
        const auto folders = [&home](const XdgFolders& relative) {
            XdgFolders absolute;
            for (const auto& [variable, folder] : relative) absolute.emplace_back(variable, home.at(folder));
            return absolute;
        };
        const QString runtime = privateRuntimeFolder(home);
        expectSecondStartRaisesTheFirst({user, runtime, noBusAt(home), folders(c.first)},
                                        {home.at(c.secondHome), runtime, noBusAt(home), folders(c.second)}, "primary");
    }
}

// Starts that share no store folder keep to their own stores: both run, whatever else they
// share.
TEST(SingleInstance, StartsThatShareNoStoreFolderBothRun)
{
    struct Case {
        const char* name;
        XdgFolders first;
        XdgFolders second;
    };
    const Case cases[] = {
        {"only the state folder shared",
         {{"XDG_CONFIG_HOME", "config1"}, {"XDG_DATA_HOME", "data1"}, {"XDG_STATE_HOME", "state"}},
         {{"XDG_CONFIG_HOME", "config2"}, {"XDG_DATA_HOME", "data2"}, {"XDG_STATE_HOME", "state"}}},
        {"only the cache folder shared",
         {{"XDG_CONFIG_HOME", "config1"}, {"XDG_DATA_HOME", "data1"}, {"XDG_CACHE_HOME", "cache"}},
         {{"XDG_CONFIG_HOME", "config2"}, {"XDG_DATA_HOME", "data2"}, {"XDG_CACHE_HOME", "cache"}}},
        {"nothing shared",
         {{"XDG_CONFIG_HOME", "config1"}, {"XDG_DATA_HOME", "data1"}, {"XDG_STATE_HOME", "state1"}},
         {{"XDG_CONFIG_HOME", "config2"}, {"XDG_DATA_HOME", "data2"}, {"XDG_STATE_HOME", "state2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString user = home.makeFolder("user");
        const QString runtime = privateRuntimeFolder(home);
        const auto folders = [&home](const XdgFolders& relative) {
            XdgFolders absolute;
            for (const auto& [variable, folder] : relative) absolute.emplace_back(variable, home.at(folder));
            return absolute;
        };
        Start first({user, runtime, noBusAt(home), folders(c.first)});
        ASSERT_EQ(first.nextLine(), "primary");
        Start second({user, runtime, noBusAt(home), folders(c.second)});
        EXPECT_EQ(second.nextLine(), "primary");
    }
}

// Two starts at once whose folders are the same two, named crosswise (one's settings folder is
// the other's data folder): one runs, the other gives way to it; never both, never neither.
TEST(SingleInstance, TwoStartsAtOnceOverTheSameFoldersNamedCrosswiseLeaveOneRunning)
{
    test::TempHome home;
    const QString user = home.makeFolder("user");
    const QString runtime = privateRuntimeFolder(home);
    const Session one{
        user, runtime, noBusAt(home), {{"XDG_CONFIG_HOME", home.at("a")}, {"XDG_DATA_HOME", home.at("b")}}};
    const Session two{
        user, runtime, noBusAt(home), {{"XDG_CONFIG_HOME", home.at("b")}, {"XDG_DATA_HOME", home.at("a")}}};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Start first(one);
        Start second(two);
        const QStringList said{first.nextLine(), second.nextLine()};
        EXPECT_EQ(said.count("primary"), 1) << said.join(", ").toStdString();
        // Gave way before the other listened, or raised it.
        EXPECT_EQ(said.count("raised") + said.count("running"), 1) << said.join(", ").toStdString();
    }
}

// Every start tries its locks in one order, whatever order its folders come in: with both
// held, a start finds the same one taken first either way.
TEST(SingleInstance, EveryStartTriesItsLocksInOneOrder)
{
    test::TempHome home;
    const QString a = home.at("a/Vessa");
    const QString b = home.at("b/Vessa");
    SingleInstance holdsA({a});
    SingleInstance holdsB({b});
    ASSERT_EQ(holdsA.claim(), SingleInstance::Claim::claimed);
    ASSERT_EQ(holdsB.claim(), SingleInstance::Claim::claimed);

    SingleInstance ab({a, b});
    SingleInstance ba({b, a});
    ASSERT_EQ(ab.claim(), SingleInstance::Claim::heldByAnother);
    ASSERT_EQ(ba.claim(), SingleInstance::Claim::heldByAnother);
    EXPECT_EQ(ab.lockPlaces(), ba.lockPlaces());
}

// Two store folders that are one folder (named twice, or reached through a link) take one
// lock: the start does not find itself running. Another start over either path finds it.
TEST(SingleInstance, AFolderNamedTwiceOrReachedByTwoPathsIsOneFolder)
{
    test::TempHome home;
    const QString folder = home.at("config/Vessa");
    const QString linked = home.makeLink("linked-config", home.makeFolder("config")) + "/Vessa";
    const QStringList cases[] = {{folder, folder}, {folder, linked}, {linked, folder}};
    for (const QStringList& folders : cases) {
        SCOPED_TRACE(folders.join(", ").toStdString());
        SingleInstance instance(folders);
        ASSERT_EQ(instance.claim(), SingleInstance::Claim::claimed) << instance.refusal().toStdString();
        EXPECT_EQ(instance.lockPlaces().size(), 1);
        for (const QString& path : {folder, linked}) {
            SingleInstance other({path});
            EXPECT_EQ(other.claim(), SingleInstance::Claim::heldByAnother) << path.toStdString();
        }
    }
}

// Whatever is in the way of a lock, never two: the lock is made in a private place of ours
// beside it, which every start finds, and what was in the way is left as it was. The same in
// each store folder.
TEST(SingleInstance, ALockThatCannotBeTakenWhereItIsIsMadeBesideItAndStillKeepsItToOne)
{
    struct Case {
        const char* name;
        std::function<void(test::TempHome&, const QString& folder)> spoil;
        QString usedPlace;  // relative to the store folder's parent
        // The file of someone's that was in the way, which must be left as it was; "": none.
        std::function<QString(test::TempHome&, const QString& folder)> someonesFile =
            [](test::TempHome&, const QString&) { return QString(); };
    };
    const auto makeFile = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone's data");
    };
    const Case cases[] = {
        {"the store folder is open to others",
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
         "Vessa", [](test::TempHome& home, const QString&) { return home.at("elsewhere"); }},
        {"the lock is a folder",
         [](test::TempHome&, const QString& folder) { ASSERT_TRUE(QDir().mkpath(folder + "/instance.lock")); },
         "Vessa"},
        {"the socket's name is taken by a file",
         [&](test::TempHome&, const QString& folder) {
             ASSERT_TRUE(QDir().mkpath(folder));
             makeFile(folder + "/instance.socket");
         },
         "Vessa", [](test::TempHome&, const QString& folder) { return folder + "/instance.socket"; }},
        {"the store folder is a file",
         [&](test::TempHome&, const QString& folder) {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
             makeFile(folder);
         },
         "Vessa.1", [](test::TempHome&, const QString& folder) { return folder; }},
    };
    for (const auto& folderOf : {settingsFolderOf, dataFolderOf}) {
        for (const Case& c : cases) {
            test::TempHome home;
            const QString folder = folderOf(home);
            SCOPED_TRACE(c.name + std::string(" in ") + folder.toStdString());
            const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};
            c.spoil(home, folder);
            expectSecondStartRaisesTheFirst(session, session, "primary");
            const QString used = QFileInfo(folder).path() + "/" + c.usedPlace;
            EXPECT_TRUE(QFileInfo(used).isDir());
            EXPECT_FALSE(QFileInfo(used).isSymLink());
            const auto openToOthers = QFileInfo(used).permissions() &
                                      (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            // Every spoiled store folder was there before the start, and keeps its mode; a place
            // beside it is made, private.
            EXPECT_EQ(openToOthers != QFile::Permissions(), c.usedPlace == QStringLiteral("Vessa"));
            const auto isLock = [](const QString& path) {
                return QFileInfo(path).isFile() && !QFileInfo(path).isSymLink();
            };
            EXPECT_TRUE(isLock(used + "/instance.lock") || isLock(used + "/instance.1.lock"));
            // Nothing that was in the way was written to, followed or removed.
            if (const QString file = c.someonesFile(home, folder); !file.isEmpty()) {
                EXPECT_EQ(test::fileContents(file), "someone's data");
            }
            if (QFile::exists(home.at("elsewhere"))) {
                EXPECT_TRUE(QFileInfo(folder + "/instance.lock").isSymLink());
            }
        }
    }
}

// A running start that took its lock beside a spoiled one is still found once the spoiled
// lock is cleaned up, when the next start would take the lock where it belongs.
TEST(SingleInstance, ALockTakenBesideIsStillFoundOnceThePlaceIsRepaired)
{
    for (const auto& folderOf : {settingsFolderOf, dataFolderOf}) {
        test::TempHome home;
        const QString folder = folderOf(home);
        SCOPED_TRACE(folder.toStdString());
        const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};
        ASSERT_TRUE(QDir().mkpath(folder + "/instance.lock"));
        Start first(session);
        ASSERT_EQ(first.nextLine(), "primary");
        ASSERT_TRUE(QDir(folder).rmdir("instance.lock"));
        Start second(session);
        EXPECT_EQ(second.nextLine(), "raised");
        EXPECT_EQ(second.exitStatus(), 3);
        EXPECT_EQ(first.nextLine(), "activated");
    }
}

// With no place that can hold a store folder's lock, no start opens a window: each says so and
// ends, and takes no lock in the other folder either.
TEST(SingleInstance, WithNoPlaceForTheLockEveryStartRefuses)
{
    for (const auto& folderOf : {settingsFolderOf, dataFolderOf}) {
        test::TempHome home;
        const QString folder = folderOf(home);
        SCOPED_TRACE(folder.toStdString());
        const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};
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
        SingleInstance instance(storeFoldersOf(home));
        EXPECT_EQ(instance.claim(), SingleInstance::Claim::refused);
        EXPECT_TRUE(instance.refusal().contains(folder + ".3")) << instance.refusal().toStdString();
        for (const QString& other : storeFoldersOf(home)) {
            if (other == folder) continue;
            SingleInstance alone({other});
            EXPECT_EQ(alone.claim(), SingleInstance::Claim::claimed) << "a lock was kept in " << other.toStdString();
        }
    }
}

// The locks live in the folders the stores are written to, made private (besides the ones in
// the runtime folder, which need no room on their disk): never in the state folder or the
// shared temporary folder.
TEST(SingleInstance, TheLocksLiveInTheStoreFoldersNeverTheStateFolder)
{
    test::TempHome home;
    const QString runtime = privateRuntimeFolder(home);
    const QString shared = home.makeFolder("shared");
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    const QString userHome = home.makeFolder("user");
    struct Case {
        const char* name;
        const char* runtime;  // nullptr: unset
        const char* state;
        const char* config;
        const char* data;
        QStringList folders;
    };
    const QByteArray runtimeBytes = runtime.toUtf8();
    const QByteArray sharedBytes = shared.toUtf8();
    const QByteArray stateBytes = home.at("state").toUtf8();
    const QByteArray configBytes = home.at("config").toUtf8();
    const QByteArray dataBytes = home.at("data").toUtf8();
    const QStringList underHome{userHome + "/.local/share/Vessa", userHome + "/.config/Vessa"};
    const Case cases[] = {
        {"a runtime folder", runtimeBytes.constData(), nullptr, nullptr, nullptr, underHome},
        {"no runtime folder", nullptr, nullptr, nullptr, nullptr, underHome},
        {"a runtime folder open to others", sharedBytes.constData(), nullptr, nullptr, nullptr, underHome},
        {"a state folder", runtimeBytes.constData(), stateBytes.constData(), nullptr, nullptr, underHome},
        {"settings and data folders",
         nullptr,
         stateBytes.constData(),
         configBytes.constData(),
         dataBytes.constData(),
         {home.at("data/Vessa"), home.at("config/Vessa")}},
        {"a relative settings folder", nullptr, nullptr, "config", nullptr, underHome},
    };
    test::ScopedEnvironment environment;
    environment.set("HOME", userHome.toStdString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", c.runtime}, std::pair{"XDG_STATE_HOME", c.state},
                                          std::pair{"XDG_CONFIG_HOME", c.config}, std::pair{"XDG_DATA_HOME", c.data}}) {
            if (value) {
                environment.set(name, value);
            } else {
                environment.unset(name);
            }
        }
        const QStringList folders = storeFolders(HomePlaces::at(userHome));
        EXPECT_EQ(folders, c.folders);
        SingleInstance instance(folders);
        EXPECT_EQ(instance.claim(), SingleInstance::Claim::claimed);
        EXPECT_EQ(instance.lockPlaces().size(), 2);
        for (const QString& folder : c.folders) {
            EXPECT_TRUE(instance.lockPlaces().contains(folder)) << folder.toStdString();
            EXPECT_TRUE(QFileInfo(folder + "/instance.lock").isFile()) << folder.toStdString();
            EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        }
        EXPECT_FALSE(QFileInfo::exists(home.at("state/Vessa")));
        EXPECT_FALSE(QFileInfo::exists(userHome + "/.local/state/Vessa"));
    }
}

// A dotfile manager links whole folders: the stores are written through the links, so the locks
// are taken where they lead, and a start that names the real folders meets a start that went
// through the links, whichever came first.
TEST(SingleInstance, StoreFoldersReachedThroughLinksAreLockedWhereTheStoresGo)
{
    struct Layout {
        const char* name;
        bool dataLinked;
        bool settingsLinked;
    };
    const Layout layouts[] = {
        {"both folders linked", true, true},
        {"only the data folder linked", true, false},
        {"only the settings folder linked", false, true},
    };
    for (const Layout& layout : layouts) {
        for (const bool linkedFirst : {true, false}) {
            SCOPED_TRACE(std::string(layout.name) +
                         (linkedFirst ? ", the linked start first" : ", the direct start first"));
            test::TempHome home;
            const QString user = home.makeFolder("user");
            const QString syncedData = home.makeFolder("user/sync/data/Vessa");
            const QString syncedConfig = home.makeFolder("user/sync/config/Vessa");
            if (layout.dataLinked) home.makeLink("user/.local/share/Vessa", syncedData);
            if (layout.settingsLinked) home.makeLink("user/.config/Vessa", syncedConfig);
            const QString runtime = privateRuntimeFolder(home);
            // Each names one synced folder directly and leaves the other where it was.
            XdgFolders direct;
            if (layout.dataLinked) direct.emplace_back("XDG_DATA_HOME", home.at("user/sync/data"));
            if (layout.settingsLinked) direct.emplace_back("XDG_CONFIG_HOME", home.at("user/sync/config"));
            // Their own runtime folders: only the store folders can bring them together.
            const QString otherRuntime = home.makeFolder("other-runtime");
            ::chmod(QFile::encodeName(otherRuntime).constData(), 0700);
            const Session throughLinks{user, runtime, noBusAt(home)};
            const Session named{user, otherRuntime, noBusAt(home), direct};
            if (linkedFirst) {
                expectSecondStartRaisesTheFirst(throughLinks, named, "primary");
            } else {
                expectSecondStartRaisesTheFirst(named, throughLinks, "primary");
            }
            // The locks are beside the stores, and nothing was made beside the links.
            if (layout.dataLinked) {
                EXPECT_TRUE(QFileInfo(syncedData + "/instance.lock").isFile());
            }
            if (layout.settingsLinked) {
                EXPECT_TRUE(QFileInfo(syncedConfig + "/instance.lock").isFile());
            }
            EXPECT_FALSE(QFileInfo::exists(home.at("user/.local/share/Vessa.1")));
            EXPECT_FALSE(QFileInfo::exists(home.at("user/.config/Vessa.1")));
        }
    }
}

// Looking for another start changes nothing: folders of the user's that lie where a lock could
// go keep their modes. Only a folder the start makes is made private.
TEST(SingleInstance, AStartSetsTheModeOnlyOfAFolderItMakes)
{
    for (const auto& folderOf : {settingsFolderOf, dataFolderOf}) {
        test::TempHome home;
        const QString folder = folderOf(home);
        SCOPED_TRACE(folder.toStdString());
        for (const QString& place : {folder + ".1", folder + ".2"}) {
            ASSERT_TRUE(QDir().mkpath(place));
            ::chmod(QFile::encodeName(place).constData(), 0775);
        }
        const auto modeOf = [](const QString& path) {
            struct stat info {};
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
        };
        SingleInstance made(storeFoldersOf(home));
        ASSERT_EQ(made.claim(), SingleInstance::Claim::claimed) << made.refusal().toStdString();
        EXPECT_EQ(modeOf(folder), 0700u);
        SingleInstance looking(storeFoldersOf(home));
        EXPECT_EQ(looking.claim(), SingleInstance::Claim::heldByAnother);
        EXPECT_EQ(modeOf(folder + ".1"), 0775u);
        EXPECT_EQ(modeOf(folder + ".2"), 0775u);
        EXPECT_FALSE(QFileInfo::exists(folder + ".3"));

        // A store folder of the user's own making keeps its mode too, and holds the lock.
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        SingleInstance again(storeFoldersOf(home));
        EXPECT_EQ(again.claim(), SingleInstance::Claim::heldByAnother);
        EXPECT_EQ(modeOf(folder), 0755u);
    }
}

// A disk cleaner is needed most on a full disk. A store folder whose disk is full or read-only
// holds no store a second start could harm: the start goes on, guarded by its lock in the
// runtime folder, a second start still finds it, and so does one made after the disk takes
// writes again, which makes the folder. With the folders and locks already there, a read-only
// disk still takes a lock.
TEST(SingleInstance, AFullOrReadOnlyHomeDoesNotStopAStartAndStillKeepsItToOne)
{
    enum class Disk { full, readOnly };
    struct Case {
        const char* name;
        Disk disk;
        bool foldersThere;
    };
    const Case cases[] = {
        {"a full disk, a first start", Disk::full, false},
        {"a full disk, a later start", Disk::full, true},
        {"a read-only disk, a first start", Disk::readOnly, false},
        {"a read-only disk, a later start", Disk::readOnly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString user = home.makeFolder("user");
        const Session session{user, privateRuntimeFolder(home), noBusAt(home)};
        // The outcome of each step, told from the child: 0 when all held.
        const auto outcome = test::inPrivateMountNamespace([&]() -> int {
            if (c.disk == Disk::full &&
                ::mount("none", QFile::encodeName(user).constData(), "tmpfs", 0, "size=256k,nr_inodes=64") != 0)
                return test::cannotMount;
            if (c.foldersThere) {
                Start earlier(session);
                if (earlier.nextLine() != "primary") return 10;
            }
            if (c.disk == Disk::full) {
                if (!fillWithFiles(user)) return 11;
            } else if (!makeReadOnly(user)) {
                return test::cannotMount;
            }
            Start first(session);
            if (first.nextLine() != "primary") return 20;
            Start second(session);
            if (second.nextLine() != "raised") return 21;
            if (first.nextLine() != "activated") return 22;
            Start running(session);
            if (running.nextLine() != "primary") return 23;
            // Space again: a start now makes the folders, and still finds the one running.
            if (c.disk == Disk::full) {
                for (const QString& filler : QDir(user).entryList({"filler-*"}, QDir::Files))
                    QFile::remove(user + "/" + filler);
            } else if (::mount(nullptr, QFile::encodeName(user).constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr) !=
                       0) {
                return 30;
            }
            Start later(session);
            if (later.nextLine() != "raised") return 31;
            if (running.nextLine() != "activated") return 32;
            for (const QString& folder : storeFoldersOf(home)) {
                if (!QFileInfo(folder + "/instance.lock").isFile()) return 33;
            }
            return 0;
        });
        if (!outcome) GTEST_SKIP() << "mounting is not allowed here";
        EXPECT_EQ(*outcome, 0);
    }
}

// A second start at the moment the first has taken its locks, before it listens, keeps asking
// for a moment rather than end with the first still in the background.
TEST(SingleInstance, ASecondStartWaitsForAFirstThatDoesNotListenYet)
{
    test::TempHome home;
    const Session session{home.makeFolder("user"), privateRuntimeFolder(home), noBusAt(home)};
    {
        test::ScopedEnvironment environment;
        environment.set("VESSA_HELPER_LISTEN_AFTER_MS", "400");
        Start first(session);
        ASSERT_EQ(first.nextLine(), "locked");
        environment.unset("VESSA_HELPER_LISTEN_AFTER_MS");
        environment.set("VESSA_HELPER_PATIENCE_MS", "3000");
        Start second(session);
        EXPECT_EQ(second.nextLine(), "raised");
        EXPECT_EQ(second.exitStatus(), 3);
        EXPECT_EQ(first.nextLine(), "primary");
        EXPECT_EQ(first.nextLine(), "activated");
    }
}

}  // namespace
}  // namespace vessa
