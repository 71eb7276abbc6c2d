#include "platform/UserDefaults.h"

#include "support/ScopedEnvironment.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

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
    EXPECT_EQ(test::fileContents(file), R"({"plain":"é","vessa.backgroundRefreshEnabled":false,"vessa.record":{"data":"W10="}})");
    defaults.removeObject("plain");
    defaults.setBool(UserDefaultsKeys::backgroundRefreshEnabled, true);
    EXPECT_EQ(test::fileContents(file), R"({"vessa.backgroundRefreshEnabled":true,"vessa.record":{"data":"W10="}})");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(dir.at("Vessa")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"defaults.json"});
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
        {"0", false},      {"1", true},       {"0.0", false},     {"1.0", true},  {"false", false},
        {"true", true},    {"2", std::nullopt}, {"-1", std::nullopt}, {"0.5", std::nullopt},
        {"\"0\"", std::nullopt}, {"18446744073709551615", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        test::TempHome dir;
        const QString file = dir.makeFile("defaults.json", "{\"vessa.backgroundRefreshEnabled\":" + QByteArray(c.stored) + "}");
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
    const QByteArray stored = R"({"kept":"yes","vessa.backgroundRefreshEnabled":false})";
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
        EXPECT_EQ(defaults.string("kept"), readsTheStore ? std::optional<QString>("yes") : std::nullopt);
        defaults.setString("added", "new");
        EXPECT_EQ(QFileInfo(file).isSymLink(), c.followed);
        if (c.followed) {
            EXPECT_EQ(test::fileContents(target),
                      readsTheStore ? R"({"added":"new","kept":"yes","vessa.backgroundRefreshEnabled":false})"
                                    : R"({"added":"new"})");
        } else {
            EXPECT_EQ(test::fileContents(target), c.content);
            EXPECT_EQ(test::fileContents(file), R"({"added":"new"})");
        }
        EXPECT_EQ(UserDefaults(file, home.path()).string("added"), QStringLiteral("new"));
    }
}

// The link is looked at again at every change: one pointed at another file since the start is
// not written through unless that file, too, reads as a settings store.
TEST(UserDefaults, ALinkPointedAtAnotherFileSinceTheStartLeavesThatFileAlone)
{
    test::TempHome home;
    const QString store = home.makeFile("dotfiles/defaults.json", QByteArray(R"({"kept":"yes"})"));
    const QString notes = home.makeFile("Documents/notes.txt", QByteArray("notes of the user\n"));
    const QString file = home.makeLink(".config/Vessa/defaults.json", store);
    UserDefaults defaults(file, home.path());
    ASSERT_TRUE(QFile::remove(file));
    home.makeLink(".config/Vessa/defaults.json", notes);
    defaults.setBool(UserDefaultsKeys::backgroundRefreshEnabled, true);
    EXPECT_EQ(test::fileContents(notes), "notes of the user\n");
    EXPECT_EQ(test::fileContents(store), R"({"kept":"yes"})");
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(test::fileContents(file), R"({"kept":"yes","vessa.backgroundRefreshEnabled":true})");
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
