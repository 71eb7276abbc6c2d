/*
 * Checks the cases that HomeFolder::resolve is expected to handle. A HOME value and a password
 * database entry come from each case, and a folder check only accepts paths in a fixed set. The
 * checks cover the resolved path, the refusal, whether the answer came from the password database,
 * and whether that database was consulted at all. A second test reads the real password database
 * entry of the user running the tests.
 */
#include "platform/HomeFolder.h"

#include <gtest/gtest.h>

#include <set>

namespace vessa {
namespace {

using HomeFolder::Refusal;

TEST(HomeFolder, ResolvesFromHomeOrThePasswordDatabaseAndRefusesTheRoot)
{
    // Only these three paths pass the folder check. So "/home/gone", "home/ana" and "/nonexistent"
    // come back as notAFolder. "/" is not in the set either, yet it is refused as rootFolder,
    // which shows that the root check is made before the folder check.
    const std::set<QString> folders = {"/home/ana", "/home/ana/sub", "/srv/users/ana"};
    struct Case {
        const char* name;
        std::optional<QByteArray> home;      // nothing: HOME unset
        std::optional<QByteArray> password;  // the account's entry; nothing: no entry
        HomeFolder::Resolution expected;
        // True only when the lookup lambda must have been called. The rows expect this only when
        // HOME is unset or empty, never when HOME has a value, even one that is later refused.
        bool asksPasswordDatabase;
    };
    // Paths are cleaned before they are judged: "/home/ana/sub/../" becomes "/home/ana", and
    // "//home/.." becomes "/" and is then refused as the root.
    const Case cases[] = {
        {"HOME as set", QByteArray("/home/ana"), QByteArray("/srv/users/ana"), {"/home/ana", Refusal::none, false}, false},
        {"HOME cleaned", QByteArray("/home/ana/sub/../"), std::nullopt, {"/home/ana", Refusal::none, false}, false},
        {"HOME unset", std::nullopt, QByteArray("/srv/users/ana"), {"/srv/users/ana", Refusal::none, true}, true},
        {"HOME empty", QByteArray(""), QByteArray("/srv/users/ana"), {"/srv/users/ana", Refusal::none, true}, true},
        {"HOME is the root", QByteArray("/"), QByteArray("/srv/users/ana"), {"/", Refusal::rootFolder, false}, false},
        {"HOME cleans to the root", QByteArray("//home/.."), std::nullopt, {"/", Refusal::rootFolder, false}, false},
        {"unset, account home is the root", std::nullopt, QByteArray("/"), {"/", Refusal::rootFolder, true}, true},
        {"unset, no account entry", std::nullopt, std::nullopt, {"", Refusal::unknown, true}, true},
        {"empty, empty account home", QByteArray(""), QByteArray(""), {"", Refusal::unknown, true}, true},
        {"HOME missing", QByteArray("/home/gone"), std::nullopt, {"/home/gone", Refusal::notAFolder, false}, false},
        {"HOME relative", QByteArray("home/ana"), std::nullopt, {"home/ana", Refusal::notAFolder, false}, false},
        {"unset, account home missing", std::nullopt, QByteArray("/nonexistent"),
         {"/nonexistent", Refusal::notAFolder, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set by the lookup lambda, so a case can prove the password database was left alone when
        // HOME was usable.
        bool asked = false;
        const auto resolution = HomeFolder::resolve(
            c.home,
            [&] {
                asked = true;
                return c.password;
            },
            [&](const QString& path) { return folders.count(path) > 0; });
        EXPECT_EQ(resolution.path, c.expected.path);
        EXPECT_EQ(resolution.refusal, c.expected.refusal);
        EXPECT_EQ(resolution.fromPasswordDatabase, c.expected.fromPasswordDatabase);
        EXPECT_EQ(asked, c.asksPasswordDatabase);
    }
}

TEST(HomeFolder, ThePasswordDatabaseKnowsTheRunningUser)
{
    // Uses the real database with no injected lookup, so it depends on the test user having an
    // entry whose home is absolute.
    const auto home = HomeFolder::passwordDatabaseHome();
    ASSERT_TRUE(home.has_value()) << "the test user has no password database entry";
    EXPECT_TRUE(home->startsWith('/'));
}

}  // namespace
}  // namespace vessa
