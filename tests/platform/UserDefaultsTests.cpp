#include "platform/UserDefaults.h"

#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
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
