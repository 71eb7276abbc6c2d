#include "platform/UserDefaults.h"

#include "platform/AppSupport.h"
#include "platform/StoredJson.h"

#include "support/QuietFork.h"
#include "support/ScopedEnvironment.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vessa;

TEST(UserDefaults, KeepsTheTypeOfEachValue)
{
    struct Case {
        const char* name;
        UserDefaultsValue value;
        bool isData, isBool, isString;
    };
    const Case cases[] = {
        {"data", QByteArray("{\"a\":1}\0\xff", 9), true, false, false},
        {"empty data", QByteArray(), true, false, false},
        {"false", false, false, true, false},
        {"true", true, false, true, false},
        {"string", QStringLiteral("true"), false, false, true},
        {"empty string", QString(), false, false, true},
    };
    for (const bool onDisk : {false, true}) {
        test::TempHome dir;
        const QString file = dir.at("config/Vessa/defaults.json");
        {
            UserDefaults written = onDisk ? UserDefaults(file) : UserDefaults();
            for (const auto& c : cases) written.set(c.name, c.value);
            if (!onDisk) {
                EXPECT_FALSE(QFile::exists(file));
                continue;
            }
        }
        const UserDefaults read(file);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onDisk ? " (file)" : ""));
            EXPECT_EQ(read.object(c.name), c.value);
            EXPECT_EQ(read.data(c.name).has_value(), c.isData);
            EXPECT_EQ(read.boolValue(c.name).has_value(), c.isBool);
            EXPECT_EQ(read.string(c.name).has_value(), c.isString);
        }
        EXPECT_FALSE(read.object("absent").has_value());
    }
}

TEST(UserDefaults, MemoryStoreKeepsValuesWithoutAFile)
{
    UserDefaults defaults;
    defaults.setBool(UserDefaultsKeys::backgroundRefreshEnabled, false);
    defaults.setString("name", "x");
    defaults.removeObject("name");
    EXPECT_EQ(defaults.boolValue(UserDefaultsKeys::backgroundRefreshEnabled), false);
    EXPECT_FALSE(defaults.object("name").has_value());
    EXPECT_TRUE(defaults.filePath().isEmpty());
}

TEST(UserDefaults, EveryChangeReplacesTheFileWhole)
{
    test::TempHome dir;
    const QString file = dir.at("Vessa/defaults.json");
    UserDefaults defaults(file);
    defaults.setBool(UserDefaultsKeys::backgroundRefreshEnabled, false);
    defaults.setData("vessa.record", QByteArray("[]"));
    defaults.setString("plain", "é");
    EXPECT_EQ(test::fileContents(file),
              R"({"plain":"é","vessa.backgroundRefreshEnabled":false,"vessa.record":{"data":"W10="}})");
    defaults.removeObject("plain");
    defaults.setBool(UserDefaultsKeys::backgroundRefreshEnabled, true);
    EXPECT_EQ(test::fileContents(file), R"({"vessa.backgroundRefreshEnabled":true,"vessa.record":{"data":"W10="}})");
    // Nothing but the file itself is left in the folder: the saves' lock is the folder's own.
    EXPECT_EQ(QDir(dir.at("Vessa")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name),
              (QStringList{"defaults.json"}));
}

TEST(UserDefaults, DamagedFileReadsAsEmptyOrKeepsOnlyWhatDecodes)
{
    struct Case {
        const char* content;
        std::vector<std::pair<const char*, UserDefaultsValue>> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"not json", {}},
        {"[true]", {}},
        {"{\"a\": true", {}},
        {"{\"a\": 5, \"b\": true}", {{"b", true}}},
        {"{\"a\": null, \"b\": \"s\"}", {{"b", QStringLiteral("s")}}},
        {"{\"a\": {\"data\": \"!!not base64\"}, \"b\": {\"data\": \"AA==\"}}", {{"b", QByteArray(1, '\0')}}},
        {"{\"a\": {\"data\": \"AA==\", \"extra\": 1}, \"b\": [1]}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        test::TempHome dir;
        const QString file = dir.makeFile("defaults.json", QByteArray(c.content));
        UserDefaults defaults(file);
        for (const auto& [key, value] : c.expected) EXPECT_EQ(defaults.object(key), value) << key;
        EXPECT_FALSE(defaults.object("a").has_value());
        defaults.setBool("c", true);
        const UserDefaults reread(file);
        EXPECT_EQ(reread.boolValue("c"), true);
        for (const auto& [key, value] : c.expected) EXPECT_EQ(reread.object(key), value) << key;
    }
}

TEST(UserDefaults, StandardFileLivesUnderTheConfigHome)
{
    test::ScopedEnvironment env;
    const HomePlaces places = HomePlaces::at("/home/someone");
    env.set("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(UserDefaults::standardFilePath(places), "/srv/config/Vessa/defaults.json");
    env.set("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(UserDefaults::standardFilePath(places), "/home/someone/.config/Vessa/defaults.json");
}

// A switch written as a number by another writer or by hand used to count as absent, so an
// alert switched off with 0 stayed on.
TEST(UserDefaults, TheNumbersZeroAndOneReadAsASwitch)
{
    struct Case {
        const char* stored;
        std::optional<bool> read;
    };
    const Case cases[] = {
        {"0", false},
        {"1", true},
        {"0.0", false},
        {"1.0", true},
        {"false", false},
        {"true", true},
        {"2", std::nullopt},
        {"-1", std::nullopt},
        {"0.5", std::nullopt},
        {"\"0\"", std::nullopt},
        {"18446744073709551615", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        test::TempHome dir;
        const QString file =
            dir.makeFile("defaults.json", "{\"vessa.backgroundRefreshEnabled\":" + QByteArray(c.stored) + "}");
        const UserDefaults defaults(file);
        EXPECT_EQ(defaults.boolValue(UserDefaultsKeys::backgroundRefreshEnabled), c.read);
        // What the application shows for the switch: on unless stored off.
        EXPECT_EQ(defaults.boolValue(UserDefaultsKeys::backgroundRefreshEnabled).value_or(true), c.read.value_or(true));
    }
}

TEST(UserDefaults, AFullDiskKeepsTheFileAndTheChangeForThisRun)
{
    test::TempHome home;
    const QString folder = home.makeFolder("Vessa");
    const QString file = folder + "/defaults.json";
    enum : int { passed = 0, notFilled, fileChanged, changeLost, leftoverStayed };
    const auto outcome = test::onSmallDisk(folder, [&] {
        QByteArray before;
        {
            UserDefaults defaults(file);
            defaults.setBool(UserDefaultsKeys::backgroundRefreshEnabled, true);
            defaults.setData("vessa.record", QByteArray(200, 'r'));
            before = test::fileContents(file);
            if (!test::fillUp(folder)) return int(notFilled);
            defaults.setBool(UserDefaultsKeys::backgroundRefreshEnabled, false);
            defaults.removeObject("vessa.record");
            if (defaults.boolValue(UserDefaultsKeys::backgroundRefreshEnabled) != false) return int(changeLost);
        }
        if (test::fileContents(file) != before) return int(fileChanged);
        if (!test::holdsOnly(folder, {"defaults.json", "filler"})) return int(leftoverStayed);
        return int(passed);
    });
    if (!outcome) GTEST_SKIP() << "mounting a small file system needs privileges this run lacks";
    EXPECT_EQ(*outcome, passed);
}

// Preferences kept by a dotfile manager are a link into the home: read and written as that one
// file. A link to any other file of the home used to be written through as well: a linked
// notes.txt or a 5 MB thesis.pdf became a few bytes of settings seconds after the start. Only a
// file that reads as a settings store is written through a link; any other link is replaced by
// the next change, and the file it led to stays byte for byte.
TEST(UserDefaults, ALinkIsWrittenThroughOnlyToASettingsStoreInTheHome)
{
    const QByteArray stored = R"({"vessa.backgroundRefreshEnabled":false,"vessa.kept":"yes"})";
    struct Case {
        const char* name;
        QByteArray content;
        bool targetInHome;
        bool storeKnowsTheHome;
        bool followed;
    };
    const Case cases[] = {
        {"settings store in the home", stored, true, true, true},
        {"empty settings store", "{}", true, true, true},
        {"text file", "notes of the user\n", true, true, false},
        {"document past the cap", QByteArray(5 * 1024 * 1024, 'p'), true, true, false},
        {"JSON object past the cap", "{\"big\":\"" + QByteArray(UserDefaults::largestFile, 'b') + "\"}", true, true,
         false},
        {"JSON array", "[true]", true, true, false},
        {"empty file", "", true, true, false},
        {"settings store outside the home", stored, false, true, false},
        {"store without a home", stored, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        test::TempHome outside;
        const QString target =
            c.targetInHome ? home.makeFile("Documents/linked", c.content) : outside.makeFile("linked", c.content);
        const QString file = home.makeLink(".config/Vessa/defaults.json", target);
        UserDefaults defaults(file, c.storeKnowsTheHome ? home.path() : QString());
        const bool readsTheStore = c.followed && c.content == stored;
        EXPECT_EQ(defaults.string("vessa.kept"), readsTheStore ? std::optional<QString>("yes") : std::nullopt);
        defaults.setString("vessa.added", "new");
        EXPECT_EQ(QFileInfo(file).isSymLink(), c.followed);
        if (c.followed) {
            EXPECT_EQ(test::fileContents(target),
                      readsTheStore
                          ? R"({"vessa.added":"new","vessa.backgroundRefreshEnabled":false,"vessa.kept":"yes"})"
                          : R"({"vessa.added":"new"})");
        } else {
            EXPECT_EQ(test::fileContents(target), c.content);
            EXPECT_EQ(test::fileContents(file), R"({"vessa.added":"new"})");
        }
        EXPECT_EQ(UserDefaults(file, home.path()).string("vessa.added"), QStringLiteral("new"));
    }
}

// The link is looked at again at every change: one pointed at another file since the start is
// not written through unless that file, too, reads as a store of ours. The change then starts a
// file of our own, and the store the link led to stays as it was.
TEST(UserDefaults, ALinkPointedAtAnotherFileSinceTheStartLeavesThatFileAlone)
{
    test::TempHome home;
    const QString store = home.makeFile("dotfiles/defaults.json", QByteArray(R"({"vessa.kept":"yes"})"));
    const QString notes = home.makeFile("Documents/notes.txt", QByteArray("notes of the user\n"));
    const QString file = home.makeLink(".config/Vessa/defaults.json", store);
    UserDefaults defaults(file, home.path());
    ASSERT_TRUE(QFile::remove(file));
    home.makeLink(".config/Vessa/defaults.json", notes);
    defaults.setBool(UserDefaultsKeys::backgroundRefreshEnabled, true);
    EXPECT_EQ(test::fileContents(notes), "notes of the user\n");
    EXPECT_EQ(test::fileContents(store), R"({"vessa.kept":"yes"})");
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(test::fileContents(file), R"({"vessa.backgroundRefreshEnabled":true})");
}

// The file is read before the window first paints: one far past what it holds, or nested
// without end, is refused at once instead of costing seconds and gigabytes.
TEST(UserDefaults, AnOversizedOrDeeplyNestedFileReadsAsEmpty)
{
    const QByteArray pad(UserDefaults::largestFile, 'p');
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"63 MiB of [", QByteArray(63 * 1024 * 1024, '[')},
        {"nesting under the size cap", QByteArray(200 * 1024, '[')},
        {"nested objects", QByteArray("{\"a\":").repeated(40'000)},
        {"an oversized value", "{\"vessa.backgroundRefreshEnabled\":false,\"big\":\"" + pad + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome dir;
        const QString file = dir.makeFile("defaults.json", c.content);
        UserDefaults defaults(file);
        EXPECT_FALSE(defaults.boolValue(UserDefaultsKeys::backgroundRefreshEnabled).has_value());
        EXPECT_FALSE(defaults.object("big").has_value());
    }
}

TEST(UserDefaults, AChangeThatWouldOutgrowTheFileIsKeptForThisRunOnly)
{
    test::TempHome dir;
    const QString file = dir.at("defaults.json");
    UserDefaults defaults(file);
    defaults.setBool("small", true);
    const QByteArray before = test::fileContents(file);
    defaults.setString("big", QString(UserDefaults::largestFile, QLatin1Char('b')));
    EXPECT_EQ(test::fileContents(file), before) << "the next start must read what was written";
    EXPECT_TRUE(defaults.string("big").has_value());
}

namespace {

// Each entry's value as written, by key.
std::map<std::string, QByteArray> writtenEntries(const QByteArray& document)
{
    std::map<std::string, QByteArray> entries;
    for (const auto& member : StoredJson::members(document).value_or(std::vector<StoredJson::Member>{}))
        entries.emplace(member.key, member.valueText);
    return entries;
}

}  // namespace

// A start used to drop every entry of a shape it does not write (numbers, lists, nulls...) at
// its first save, and to write through a link to any JSON object of the home: a linked
// settings.json of another program lost most of itself six seconds after a start. Every entry a
// save does not change is now written back as it was, and only a store of ours (keys that all
// begin with "vessa.") is written through a link; any other file a link leads to stays byte for
// byte, and the link is replaced by a file of our own.
TEST(UserDefaults, EveryEntryASaveDoesNotChangeIsKeptAsWritten)
{
    const QByteArray foreign =
        R"({"editor.fontSize":14,"files.exclude":{"**/.git":true},"theme":"dark","recent":["a","b"],"ratio":1.5,)"
        R"("nothing":null,"on":1})";
    // A newer version's entries, of every kind of JSON value, one in a shape an older one reads.
    const QByteArray ours =
        R"({ "vessa.backgroundRefreshEnabled" : false, "vessa.count":14, "vessa.huge":123456789012345678901234567890,)"
        R"("vessa.ratio":1.50, "vessa.exponent":1E+2, "vessa.text":"caf\u00e9", "vessa.list":[ "a", 1, null, {"b":[]} ],)"
        R"("vessa.object":{"**/.git":true}, "vessa.nothing":null, "vessa.on":1, "vessa.record":{"data":"AA==","more":2},)"
        R"("vessa.gone":"removed by the change" })";
    enum Place { ownFile, link, twoLinks };
    struct Case {
        const char* name;
        Place place;
        QByteArray content;
        bool ours;  // written in place; else the file stays byte for byte
    };
    const Case cases[] = {
        {"another program's settings behind a link", link, foreign, false},
        {"a store of ours behind a link", link, ours, true},
        {"an empty object behind a link", link, "{}", true},
        {"a store of ours behind two links", twoLinks, ours, true},
        {"another program's settings behind two links", twoLinks, foreign, false},
        {"a store of ours with one key not ours", link, R"({"vessa.a":true,"b":true})", false},
        {"a key that only starts like ours", link, R"({"vessa":true})", false},
        {"our own file with a newer version's entries", ownFile, ours, true},
        {"our own file with another program's entries", ownFile, foreign, true},
    };
    const QString lastRun = QStringLiteral("vessa.backgroundRefreshLastRun");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString stored = c.place == ownFile ? home.makeFile(".config/Vessa/defaults.json", c.content)
                                                  : home.makeFile("dotfiles/settings.json", c.content);
        const QString hop = c.place == twoLinks ? home.makeLink("dotfiles/hop.json", stored) : stored;
        const QString file = c.place == ownFile ? stored : home.makeLink(".config/Vessa/defaults.json", hop);
        {
            // A start, the background refresh noting its run, a switch turned on, one entry removed.
            UserDefaults defaults(file, home.path());
            EXPECT_EQ(defaults.boolValue("vessa.on"), c.ours && c.content == ours ? std::optional(true) : std::nullopt);
            if (!c.ours) {
                EXPECT_FALSE(defaults.object("on").has_value()) << "a file not ours is not read";
            }
            defaults.setString(lastRun, "2026-01-02T03:04:05Z");
            defaults.setBool(UserDefaultsKeys::backgroundRefreshEnabled, true);
            defaults.removeObject("vessa.gone");
        }
        auto expected = writtenEntries(c.ours ? c.content : QByteArray("{}"));
        expected.erase("vessa.gone");
        expected["vessa.backgroundRefreshEnabled"] = "true";
        expected["vessa.backgroundRefreshLastRun"] = R"("2026-01-02T03:04:05Z")";
        if (c.ours) {
            EXPECT_EQ(writtenEntries(test::fileContents(stored)), expected);
            EXPECT_EQ(QFileInfo(file).isSymLink(), c.place != ownFile);
            EXPECT_EQ(QFileInfo(hop).isSymLink(), c.place == twoLinks);
        } else {
            EXPECT_EQ(test::fileContents(stored), c.content);
            EXPECT_FALSE(QFileInfo(file).isSymLink());
            EXPECT_EQ(writtenEntries(test::fileContents(file)), expected);
        }
        // The next start reads the change.
        const UserDefaults restarted(file, home.path());
        EXPECT_EQ(restarted.string(lastRun), QStringLiteral("2026-01-02T03:04:05Z"));
        EXPECT_EQ(restarted.boolValue(UserDefaultsKeys::backgroundRefreshEnabled), true);
        EXPECT_FALSE(restarted.object("vessa.gone").has_value());
    }
}

// Each save wrote the store's whole copy without reading the file again, so two stores over one
// file (two processes) lost each other's changes. A save now reads the file again and changes
// only what its own store set or removed since its last save; the store then reads what it saved.
TEST(UserDefaults, ASaveChangesOnlyWhatItsStoreSetOrRemovedInTheFileAsItIsNow)
{
    struct Step {
        int store;
        const char* key;
        const char* value;  // nothing: removed
        const char* file;   // afterwards
    };
    const Step steps[] = {
        {0, "vessa.a", "1", R"({"vessa.a":"1","vessa.b":"0","vessa.c":"0"})"},
        {1, "vessa.b", "2", R"({"vessa.a":"1","vessa.b":"2","vessa.c":"0"})"},
        {0, "vessa.c", nullptr, R"({"vessa.a":"1","vessa.b":"2"})"},
        // The second store still held "vessa.c": it does not bring it back.
        {1, "vessa.d", "4", R"({"vessa.a":"1","vessa.b":"2","vessa.d":"4"})"},
        {0, "vessa.b", "5", R"({"vessa.a":"1","vessa.b":"5","vessa.d":"4"})"},
        // What the second store set earlier has landed: it does not write it again.
        {1, "vessa.e", "6", R"({"vessa.a":"1","vessa.b":"5","vessa.d":"4","vessa.e":"6"})"},
        {1, "vessa.a", nullptr, R"({"vessa.b":"5","vessa.d":"4","vessa.e":"6"})"},
    };
    test::TempHome dir;
    const QString file =
        dir.makeFile("Vessa/defaults.json", QByteArray(R"({"vessa.a":"0","vessa.b":"0","vessa.c":"0"})"));
    UserDefaults stores[2] = {UserDefaults(file), UserDefaults(file)};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("store ") + std::to_string(step.store) + " / " + step.key);
        UserDefaults& store = stores[step.store];
        if (step.value) {
            store.setString(step.key, step.value);
        } else {
            store.removeObject(step.key);
        }
        EXPECT_EQ(test::fileContents(file), step.file);
        const UserDefaults onDisk(file);
        for (const char* key : {"vessa.a", "vessa.b", "vessa.c", "vessa.d", "vessa.e"})
            EXPECT_EQ(store.object(key), onDisk.object(key)) << key;
    }
}

// A save used to wait without limit for a save of the same store in another process: the
// window froze for as long as the other held the lock (19 s). A save now waits a moment, then
// keeps its change for the next one, as any failed save does; once the lock is free, the next
// change saves them all, with what the other process wrote.
TEST(UserDefaults, ASaveThatFindsTheLockHeldReturnsAtOnceAndTheNextSavesEveryChange)
{
    for (const bool anotherProcess : {true, false}) {
        SCOPED_TRACE(anotherProcess ? "held by another process" : "held by another open folder");
        test::TempHome dir;
        const QString file = dir.makeFile("Vessa/defaults.json", QByteArray(R"({"vessa.a":"0"})"));
        const QByteArray folder = QFile::encodeName(dir.at("Vessa"));
        UserDefaults defaults(file);
        int held[2];
        int release[2];
        ASSERT_EQ(::pipe(held), 0);
        ASSERT_EQ(::pipe(release), 0);
        // The holder takes the lock and writes its own change under it.
        const auto hold = [&] {
            const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return -1;
            if (!AppSupport::writeAtomically(file, R"({"vessa.a":"0","vessa.theirs":"2"})")) return -1;
            return fd;
        };
        pid_t holder = -1;
        int heldHere = -1;
        if (anotherProcess) {
            holder = test::forkWhenPoolIsQuiet();
            ASSERT_GE(holder, 0);
            if (holder == 0) {
                ::close(release[1]);
                if (hold() < 0) ::_exit(1);
                char byte = 0;
                if (::write(held[1], "h", 1) != 1 || ::read(release[0], &byte, 1) != 0) ::_exit(1);
                ::_exit(0);
            }
            char byte = 0;
            ASSERT_EQ(::read(held[0], &byte, 1), 1);
        } else {
            heldHere = hold();
            ASSERT_GE(heldHere, 0);
        }
        const auto start = std::chrono::steady_clock::now();
        defaults.setString("vessa.b", "1");
        defaults.removeObject("vessa.a");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(400)) << "two saves, each waiting a moment";
        EXPECT_EQ(test::fileContents(file), R"({"vessa.a":"0","vessa.theirs":"2"})");
        EXPECT_EQ(defaults.string("vessa.b"), QStringLiteral("1"));
        EXPECT_FALSE(defaults.object("vessa.a").has_value());
        for (const int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
        if (holder > 0) {
            int status = 0;
            ASSERT_EQ(::waitpid(holder, &status, 0), holder);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        if (heldHere >= 0) ::close(heldHere);
        defaults.setString("vessa.c", "2");
        EXPECT_EQ(test::fileContents(file), R"({"vessa.b":"1","vessa.c":"2","vessa.theirs":"2"})");
        EXPECT_EQ(defaults.string("vessa.theirs"), QStringLiteral("2"));
    }
}

// The last change of a run whose save found the lock held is saved when the store closes.
TEST(UserDefaults, AChangeWhoseSaveGaveUpIsSavedWhenTheStoreCloses)
{
    test::TempHome dir;
    const QString file = dir.makeFile("Vessa/defaults.json", QByteArray(R"({"vessa.a":"0"})"));
    {
        UserDefaults defaults(file);
        const int holder = ::open(QFile::encodeName(dir.at("Vessa")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        defaults.setString("vessa.b", "1");
        EXPECT_EQ(test::fileContents(file), R"({"vessa.a":"0"})");
        ::close(holder);
    }
    EXPECT_EQ(test::fileContents(file), R"({"vessa.a":"0","vessa.b":"1"})");
}

namespace {

QString keyOf(const QString& name, int change)
{
    return QStringLiteral("vessa.%1.%2").arg(name).arg(change);
}

// One process per path, each making `changes` changes of keys of its own through a store over
// its path, all at once. A process ends once its last change has landed: a save that found the
// lock held keeps its change for the next one, as any failed save does. The number of keys
// missing from the store at target afterwards.
int keysLostChangingAtOnce(const std::vector<QString>& paths, const QString& home, const QString& target, int changes)
{
    int go[2];
    if (::pipe(go) != 0) return -1;
    std::vector<pid_t> children;
    for (std::size_t at = 0; at < paths.size(); ++at) {
        const pid_t child = test::forkWhenPoolIsQuiet();
        if (child == 0) {
            ::close(go[1]);
            const QString name = QString::number(at);
            UserDefaults defaults(paths[at], home);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 0) ::_exit(2);
            for (int change = 0; change < changes; ++change) defaults.setString(keyOf(name, change), "set");
            const QString last = keyOf(name, changes - 1);
            for (int again = 0; again < 1000 && !UserDefaults(paths[at], home).string(last); ++again)
                defaults.setString(last, "set");
            ::_exit(0);
        }
        if (child > 0) children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    int failed = int(paths.size() - children.size());
    for (const pid_t child : children) {
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    if (failed != 0) return -1;
    const UserDefaults read(target, home);
    int missing = 0;
    for (std::size_t at = 0; at < paths.size(); ++at) {
        for (int change = 0; change < changes; ++change) {
            if (!read.string(keyOf(QString::number(at), change))) ++missing;
        }
    }
    return missing;
}

}  // namespace

// Two processes changing different keys at once used to lose one of the changes in two runs out
// of three. Both land now, every one of them.
TEST(UserDefaults, TwoProcessesChangingDifferentKeysAtOnceKeepEveryChange)
{
    test::TempHome home;
    const QString file = home.at(".config/Vessa/defaults.json");
    EXPECT_EQ(keysLostChangingAtOnce({file, file}, home.path(), file, 12), 0);
}

// A save through a link used to check the linked store and then rename its new file over the
// store's path: a document swapped into that place in between was lost (2 runs in 4 of 300
// saves). While a racer swaps a document in and out of the store's place, no save ever loses it
// (the old save lost it within the first few saves).
TEST(UserDefaults, ADocumentSwappedIntoTheLinkedStoresPlaceDuringSavesIsNeverLost)
{
    test::TempHome home;
    const QByteArray document = "the user's thesis, the only copy\n";
    const QString store = home.makeFile("dotfiles/defaults.json", QByteArray(R"({"vessa.round":"0"})"));
    const QString thesis = home.makeFile("dotfiles/thesis.txt", document);
    const QString file = home.makeLink(".config/Vessa/defaults.json", store);
    UserDefaults defaults(file, home.path());
    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    std::thread racer([&] {
        const QByteArray a = QFile::encodeName(store);
        const QByteArray b = QFile::encodeName(thesis);
        while (!stop) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0) ++swaps;
        }
    });
    constexpr int saves = 50;
    for (int round = 1; round <= saves; ++round) {
        defaults.setString("vessa.round", QString::number(round));
        // A save that found the document in the store's place replaced the link, as any link to a
        // file not ours: the dotfile manager links it again.
        if (!QFileInfo(file).isSymLink()) {
            ASSERT_TRUE(QFile::remove(file));
            home.makeLink(".config/Vessa/defaults.json", store);
        }
    }
    stop = true;
    racer.join();
    EXPECT_GT(swaps, saves);
    EXPECT_TRUE(test::fileContents(store) == document || test::fileContents(thesis) == document);
    // What a save's trade back brought out is beside the store, under a name that says so.
    int documents = 0;
    for (const QString& name :
         QDir(home.at("dotfiles")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        EXPECT_TRUE(name == "defaults.json" || name == "thesis.txt" || name.startsWith("defaults.json.vessa-found."))
            << name.toStdString();
        if (test::fileContents(home.at("dotfiles/" + name)) == document) ++documents;
    }
    EXPECT_EQ(documents, 1);
    EXPECT_TRUE(test::holdsOnly(home.at(".config/Vessa"), {"defaults.json"}));
}

// Two settings folders linking one store each locked beside their own link, so their saves did
// not exclude each other and one lost the other's last changes (6 runs in 17). Saves exclude
// each other through the folder of the file really written, whatever path leads there, and no
// file is made for it anywhere.
TEST(UserDefaults, SavesThroughAnyPathToOneStoreExcludeEachOther)
{
    enum Layout { twoLinks, linkAndRealPath, linkedFolderAndRealPath };
    struct Case {
        const char* name;
        Layout layout;
    };
    const Case cases[] = {
        {"two settings folders linking one store", twoLinks},
        {"one through a link, one naming the store's folder", linkAndRealPath},
        {"a linked settings folder and its real path", linkedFolderAndRealPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString target = home.makeFile("sync/Vessa/defaults.json", QByteArray("{}"));
        std::vector<QString> paths;
        switch (c.layout) {
            case twoLinks:
                paths = {home.makeLink("first/Vessa/defaults.json", target),
                         home.makeLink("second/Vessa/defaults.json", target)};
                break;
            case linkAndRealPath: paths = {home.makeLink("first/Vessa/defaults.json", target), target}; break;
            case linkedFolderAndRealPath:
                paths = {home.makeLink("first/Vessa", home.at("sync/Vessa")) + "/defaults.json", target};
                break;
        }
        EXPECT_EQ(keysLostChangingAtOnce(paths, home.path(), target, 50), 0);
        EXPECT_TRUE(test::holdsOnly(home.at("sync/Vessa"), {"defaults.json"}));
        if (c.layout != linkedFolderAndRealPath) {
            EXPECT_TRUE(QFileInfo(paths[0]).isSymLink());
            EXPECT_TRUE(test::holdsOnly(home.at("first/Vessa"), {"defaults.json"}));
        }
    }
}

// With defaults.json a link to a store of ours among the user's documents, and another process
// rotating three names through the store's place, a save's exchange back could bring out a
// document that then stayed in our folder under a temporary's name, to be removed as a leftover
// an hour later. Whatever comes out is put back among the documents; nothing of theirs is ever
// left under a save's name, and a save an hour later finds nothing to remove.
TEST(UserDefaults, NoDocumentRotatedThroughTheLinkedStoresPlaceIsLeftUnderASavesName)
{
    test::TempHome home;
    const QByteArray documents[] = {"the user's thesis, the only copy\n", "the second thesis, the only copy\n"};
    const QString store = home.makeFile("Documents/settings.json", QByteArray(R"({"vessa.round":"0"})"));
    const QString rotated[] = {home.makeFile("Documents/thesis.txt", documents[0]),
                               home.makeFile("Documents/thesis2.txt", documents[1])};
    const QString file = home.makeLink(".config/Vessa/defaults.json", store);
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t racer = test::forkWhenPoolIsQuiet();
    ASSERT_GE(racer, 0);
    if (racer == 0) {
        // settings.json -> thesis.txt -> thesis2.txt -> settings.json, again and again.
        ::close(stop[1]);
        const QByteArray a = QFile::encodeName(store);
        const QByteArray b = QFile::encodeName(rotated[0]);
        const QByteArray c = QFile::encodeName(rotated[1]);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < giveUp) {
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, c.constData(), RENAME_EXCHANGE);
            pollfd done{stop[0], POLLIN, 0};
            if (::poll(&done, 1, 0) != 0) break;
        }
        ::_exit(0);
    }
    ::close(stop[0]);
    UserDefaults defaults(file, home.path());
    constexpr int saves = 300;
    for (int round = 1; round <= saves; ++round) {
        defaults.setString("vessa.round", QString::number(round));
        // A save that found a document in the store's place replaced the link, as any link to a
        // file not ours: the dotfile manager links it again.
        if (!QFileInfo(file).isSymLink()) {
            ASSERT_TRUE(QFile::remove(file));
            home.makeLink(".config/Vessa/defaults.json", store);
        }
    }
    ::close(stop[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(racer, &status, 0), racer);
    EXPECT_TRUE(test::holdsOnly(home.at(".config/Vessa"), {"defaults.json"}));
    // An hour later, a save finds nothing of the user's to take for a leftover.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(-2 * 60 * 60);
    for (const QString& folder : {QStringLiteral(".config/Vessa"), QStringLiteral("Documents")}) {
        for (const QString& name : QDir(home.at(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System))
            home.setModified(folder + "/" + name, later);
    }
    defaults.setString("vessa.round", "after");
    std::vector<QByteArray> found;
    for (const QString& folder : {QStringLiteral(".config/Vessa"), QStringLiteral("Documents")}) {
        for (const QString& name : QDir(home.at(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System))
            found.push_back(test::fileContents(home.at(folder + "/" + name)));
    }
    for (const QByteArray& document : documents) {
        SCOPED_TRACE(document.toStdString());
        EXPECT_EQ(std::count(found.begin(), found.end(), document), 1);
    }
}

// A settings file that could not be read was replaced by the next save, and a save happens at
// every start: a comment, one byte that is not UTF-8 or a file past the cap cost every entry,
// the user's own switches among them. Such a file is kept aside byte for byte, once, under a
// name that says so, before a save writes a new store. A link is never followed for it: one to
// a file that cannot be read is replaced, as any link to a file not ours, its target untouched.
TEST(UserDefaults, AFileThatCannotBeReadIsKeptAsideOnceBeforeASaveReplacesIt)
{
    const QByteArray pad(UserDefaults::largestFile, 'p');
    struct Case {
        const char* name;
        QByteArray content;
        bool behindALink;
    };
    const Case cases[] = {
        {"a comment", "{\"vessa.backgroundRefreshEnabled\":false, // off for now\n\"vessa.kept\":\"yes\"}", false},
        {"a byte that is not UTF-8", "{\"vessa.backgroundRefreshEnabled\":false,\"vessa.kept\":\"caf\xE9\"}", false},
        {"past the cap", "{\"vessa.backgroundRefreshEnabled\":false,\"vessa.kept\":\"" + pad + "\"}", false},
        {"cut short", "{\"vessa.backgroundRefreshEnabled\":false,\"vessa.kept\":\"ye", false},
        {"anything after the object", "{\"vessa.backgroundRefreshEnabled\":false} and more", false},
        {"not an object", "[{\"vessa.backgroundRefreshEnabled\":false}]", false},
        {"a link to a file with a comment", "{\"vessa.kept\":\"yes\" /* mine */}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString target = c.behindALink ? home.makeFile("dotfiles/defaults.json", c.content) : QString();
        const QString file = c.behindALink ? home.makeLink(".config/Vessa/defaults.json", target)
                                           : home.makeFile(".config/Vessa/defaults.json", c.content);
        const QString aside = file + ".unreadable";
        UserDefaults defaults(file, home.path());
        EXPECT_FALSE(defaults.boolValue(UserDefaultsKeys::backgroundRefreshEnabled).has_value());
        defaults.setString("vessa.added", "new");
        EXPECT_EQ(test::fileContents(file), R"({"vessa.added":"new"})");
        EXPECT_FALSE(QFileInfo(file).isSymLink());
        if (c.behindALink) {
            EXPECT_EQ(test::fileContents(target), c.content);
            EXPECT_TRUE(test::holdsOnly(home.at(".config/Vessa"), {"defaults.json"}));
            EXPECT_TRUE(test::holdsOnly(home.at("dotfiles"), {"defaults.json"}));
            continue;
        }
        EXPECT_EQ(test::fileContents(aside), c.content);
        // Later saves find a store they can read: the copy stays as it is, and no other is made.
        defaults.setString("vessa.more", "again");
        EXPECT_EQ(test::fileContents(aside), c.content);
        EXPECT_TRUE(test::holdsOnly(home.at(".config/Vessa"), {"defaults.json", "defaults.json.unreadable"}));
        EXPECT_EQ(UserDefaults(file).string("vessa.more"), QStringLiteral("again"));
    }
}

// On a full disk the file that cannot be read is kept aside all the same (a second name costs no
// data), and stays in place since the new store cannot be written; saves that keep failing keep
// it once, however often they try.
TEST(UserDefaults, AFileThatCannotBeReadIsKeptAsideOnceOnAFullDisk)
{
    test::TempHome home;
    const QString folder = home.makeFolder("Vessa");
    const QString file = folder + "/defaults.json";
    const QByteArray damaged = "{\"vessa.backgroundRefreshEnabled\":false, // mine\n}";
    enum : int { passed = 0, notFilled, fileChanged, notKeptAside, changeLost, anotherCopy };
    const auto outcome = test::onSmallDisk(folder, [&] {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(damaged) != damaged.size()) return int(notFilled);
        out.close();
        if (!test::fillUp(folder)) return int(notFilled);
        UserDefaults defaults(file);
        for (int round = 0; round < 3; ++round) defaults.setString("vessa.round", QString::number(round));
        if (test::fileContents(file) != damaged) return int(fileChanged);
        if (test::fileContents(file + ".unreadable") != damaged) return int(notKeptAside);
        if (defaults.string("vessa.round") != QStringLiteral("2")) return int(changeLost);
        if (!test::holdsOnly(folder, {"defaults.json", "defaults.json.unreadable", "filler"})) return int(anotherCopy);
        return int(passed);
    });
    if (!outcome) GTEST_SKIP() << "mounting a small file system needs privileges this run lacks";
    EXPECT_EQ(*outcome, passed);
}

// A copy kept aside earlier is never replaced: a file found unreadable again is kept beside it,
// under the next free name. When every such name is taken the file is not replaced at all, and
// the change is kept for this run, as on a full disk.
TEST(UserDefaults, AnOlderCopyKeptAsideStaysAndANewerOneTakesTheNextName)
{
    test::TempHome dir;
    const QString file = dir.makeFile("Vessa/defaults.json", QByteArray("{\"vessa.first\": damaged"));
    dir.makeFile("Vessa/defaults.json.unreadable", QByteArray("an older copy"));
    UserDefaults defaults(file);
    defaults.setString("vessa.a", "1");
    EXPECT_EQ(test::fileContents(file), R"({"vessa.a":"1"})");
    EXPECT_EQ(test::fileContents(file + ".unreadable"), "an older copy");
    EXPECT_EQ(test::fileContents(file + ".unreadable.2"), "{\"vessa.first\": damaged");

    dir.makeFile("Vessa/defaults.json", QByteArray("{\"vessa.second\": damaged"));
    defaults.setString("vessa.b", "2");
    EXPECT_EQ(test::fileContents(file + ".unreadable.2"), "{\"vessa.first\": damaged");
    EXPECT_EQ(test::fileContents(file + ".unreadable.3"), "{\"vessa.second\": damaged");
    EXPECT_EQ(test::fileContents(file), R"({"vessa.b":"2"})") << "what the damaged file held is gone from it";

    for (int copy = 4; copy <= 9; ++copy) dir.makeFile(QStringLiteral("Vessa/defaults.json.unreadable.%1").arg(copy));
    dir.makeFile("Vessa/defaults.json", QByteArray("{\"vessa.third\": damaged"));
    defaults.setString("vessa.c", "3");
    EXPECT_EQ(test::fileContents(file), "{\"vessa.third\": damaged");
    EXPECT_EQ(defaults.string("vessa.c"), QStringLiteral("3"));
}

// Valid JSON that common readers take used to be refused whole (an entry nested 17 deep, 1e400,
// "\ud800"): the user's switch beside it was ignored, so background refresh ran, and the next save
// dropped every entry. Every entry is carried as written across a start, a change and a restart,
// through a link as in a file of our own, and the switch beside them is read.
TEST(UserDefaults, EveryEntryOfValidJsonIsCarriedWhateverItsDepthOrRange)
{
    struct Case {
        const char* name;
        QByteArray entry;
    };
    const Case cases[] = {
        {"nested 17 deep", "\"vessa.future\":" + QByteArray(17, '[') + "1" + QByteArray(17, ']')},
        {"nested 10000 deep",
         "\"vessa.future\":" + QByteArray("{\"a\":").repeated(10'000) + "true" + QByteArray(10'000, '}')},
        {"a number past any double", R"("vessa.future":1e400,"vessa.tiny":-1E-400)"},
        {"integers past 64 bits",
         R"("vessa.future":123456789012345678901234567890,"vessa.negative":-98765432109876543210)"},
        {"a lone surrogate in a value", R"("vessa.future":"\ud800","vessa.low":["\udc00x"])"},
        {"a lone surrogate in a key", R"("vessa.\ud800":1,"vessa.\ud801":2)"},
        {"unicode keys", "\"vessa.clé\":\"é\",\"vessa.\xE6\x97\xA5\xE6\x9C\xAC\":[1],\"vessa.\\ud83d\\ude00\":{}"},
    };
    for (const bool behindALink : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (behindALink ? " (behind a link)" : ""));
            test::TempHome home;
            const QByteArray document = "{" + c.entry + ",\"vessa.backgroundRefreshEnabled\":false}";
            const QString stored = behindALink ? home.makeFile("dotfiles/defaults.json", document)
                                               : home.makeFile(".config/Vessa/defaults.json", document);
            const QString file = behindALink ? home.makeLink(".config/Vessa/defaults.json", stored) : stored;
            {
                UserDefaults defaults(file, home.path());
                EXPECT_EQ(defaults.boolValue(UserDefaultsKeys::backgroundRefreshEnabled), false);
                defaults.setString("vessa.added", "new");
            }
            const UserDefaults restarted(file, home.path());
            EXPECT_EQ(restarted.boolValue(UserDefaultsKeys::backgroundRefreshEnabled), false);
            EXPECT_EQ(restarted.string("vessa.added"), QStringLiteral("new"));
            EXPECT_EQ(QFileInfo(file).isSymLink(), behindALink);
            // Each entry byte for byte, its key as written too.
            const auto before = StoredJson::members(document);
            const auto after = StoredJson::members(test::fileContents(stored));
            ASSERT_TRUE(before && after);
            EXPECT_EQ(after->size(), before->size() + 1);
            for (const StoredJson::Member& entry : *before) {
                const auto kept = std::find_if(after->begin(), after->end(),
                                               [&](const StoredJson::Member& m) { return m.key == entry.key; });
                ASSERT_NE(kept, after->end()) << entry.keyText.toStdString();
                EXPECT_EQ(kept->keyText, entry.keyText);
                EXPECT_EQ(kept->valueText, entry.valueText);
            }
            EXPECT_FALSE(QFileInfo::exists(file + ".unreadable"));
        }
    }
}
