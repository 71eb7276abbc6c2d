#include "model/ScanCacheStore.h"
#include "platform/AppSupport.h"
#include "platform/UserDefaults.h"

#include "support/Impostor.h"
#include "support/OtherFileSystem.h"
#include "support/QuietFork.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vessa {
namespace {

using test::Impostor;
using test::TempHome;

const Impostor everyImpostor[] = {Impostor::linkToDevZero, Impostor::fifo, Impostor::folder, Impostor::oversized,
                                  Impostor::linkToRealFile};

TEST(OwnFiles, AnythingButARegularFileOfSaneSizeReadsAsAbsent)
{
    for (const Impostor impostor : everyImpostor) {
        SCOPED_TRACE(static_cast<int>(impostor));
        TempHome home;
        const QString path = home.at("scan-cache.json");
        test::plantImpostor(impostor, path, home);
        EXPECT_FALSE(AppSupport::readOwnFile(path).has_value());
    }
    TempHome home;
    const QString path = home.makeFile("plain.json", QByteArray("{\"a\":1}"));
    EXPECT_EQ(AppSupport::readOwnFile(path), QByteArray("{\"a\":1}"));
}

// A start used to remove every file of the user named like "<store>.<six letters or digits>"
// beside a store, and beside the file a linked defaults.json leads to (a dotfiles folder).
// Neither a start nor a save touches any of them now, however old.
TEST(OwnFiles, AStartAndASaveLeaveTheUsersFilesBesideAStore)
{
    const char* const siblings[] = {
        ".backup", ".v2old1", ".orig", "~", ".aB3xYz", ".tmp", ".AB12cd.tmp", ".vessa-saving",
    };
    TempHome home;
    const QString target = home.makeFile("dotfiles/vessa/defaults.json", QByteArray(R"({"vessa.kept":"yes"})"));
    const QString link = home.makeLink(".config/Vessa/defaults.json", target);
    const QString cache = home.makeFile(".local/share/Vessa/scan-cache.json", QByteArray("{}"));
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-30);
    std::vector<std::pair<QString, QByteArray>> planted;
    for (const QString& store : {target, link, cache}) {
        for (const char* sibling : siblings) {
            const QString relative = QDir(home.path()).relativeFilePath(store) + sibling;
            const QByteArray content = QByteArray("the user's ") + sibling;
            planted.emplace_back(home.makeFile(relative, content), content);
            home.setModified(relative, longAgo);
        }
    }
    {
        // A start as the application makes its stores, then a save of each.
        UserDefaults defaults(link, home.path());
        ScanCacheStore scanCache(cache);
        EXPECT_FALSE(scanCache.load().has_value());
        EXPECT_EQ(defaults.string("vessa.kept"), QStringLiteral("yes"));
        defaults.setBool(QStringLiteral("vessa.backgroundRefreshEnabled"), false);
        ScanCacheSnapshot scan;
        scan.scanDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        EXPECT_TRUE(scanCache.save(scan));
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "a settings store behind the link is written in place";
    EXPECT_EQ(test::fileContents(target), R"({"vessa.backgroundRefreshEnabled":false,"vessa.kept":"yes"})");
    for (const auto& [path, content] : planted) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(test::fileContents(path), content);
    }
}

// Only a save's own temporary, of the same store, an hour old, is taken for the leftover of a
// save cut short; one that fresh may still be written by a save in another process. Its name and
// age are not enough: a file with a second name (a hard link named like a temporary) or holding
// anything but what our saves write (a JSON object, or nothing yet) is someone's, and stays.
TEST(OwnFiles, ASaveRemovesOnlyOldTemporariesOfItsOwnStore)
{
    enum Kind { partial, empty, document, hardLink, folder, link };
    struct Case {
        const char* name;
        Kind kind;
        int minutesOld;
        bool removed;
    };
    const Case cases[] = {
        {".vessa-saving.scan-cache.json.aB3xYz.tmp", partial, 61, true},
        {".vessa-saving.scan-cache.json.Q9q9Q9.tmp", partial, 60 * 24 * 30, true},
        {".vessa-saving.scan-cache.json.EmPty0.tmp", empty, 61, true},
        {".vessa-saving.scan-cache.json.aB3xYy.tmp", partial, 50, false},
        {".vessa-saving.scan-cache.json.aB3xYx.tmp", partial, 0, false},
        {".vessa-saving.storage-inventory.json.aB3xYz.tmp", partial, 61, false},
        {".vessa-saving.scan-cache.json.aB3x.tmp", partial, 61, false},
        {".vessa-saving.scan-cache.json.aB3x-z.tmp", partial, 61, false},
        {".vessa-saving.scan-cache.json.aB3xYz.tmp~", partial, 61, false},
        {"vessa-saving.scan-cache.json.aB3xYz.tmp", partial, 61, false},
        {"scan-cache.json.aB3xYz", partial, 61, false},
        {".vessa-saving.scan-cache.json.DoCume.tmp", document, 60 * 24 * 30, false},
        {".vessa-saving.scan-cache.json.HaRdLk.tmp", hardLink, 60 * 24 * 30, false},
        {".vessa-saving.scan-cache.json.fOlDeR.tmp", folder, 61, false},
        {".vessa-saving.scan-cache.json.LiNk00.tmp", link, 61, false},
    };
    TempHome home;
    const QString cache = home.makeFile("Vessa/scan-cache.json", QByteArray("{}"));
    const QString elsewhere = home.makeFile("elsewhere.txt", QByteArray("kept"));
    const QByteArray notes = R"({"the user's": "notes, also named like a temporary"})";
    const QString linkedNotes = home.makeFile("Documents/notes.json", notes);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Case& c : cases) {
        const QString relative = QStringLiteral("Vessa/") + c.name;
        if (c.kind == partial) home.makeFile(relative, QByteArray(" \n{\"schemaVersion\":1,\"gro"));
        if (c.kind == empty) home.makeFile(relative, QByteArray());
        if (c.kind == document) home.makeFile(relative, QByteArray("the user's thesis\n"));
        if (c.kind == hardLink) home.makeHardLink(relative, "Documents/notes.json");
        if (c.kind == folder) home.makeFolder(relative);
        if (c.kind == link) home.makeLink(relative, elsewhere);
        home.setModified(relative, now.addSecs(-60 * c.minutesOld));
    }
    ScanCacheSnapshot scan;
    scan.scanDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    ASSERT_TRUE(ScanCacheStore(cache).save(scan));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFileInfo info(home.at(QStringLiteral("Vessa/") + c.name));
        EXPECT_EQ(!info.exists() && !info.isSymLink(), c.removed);
    }
    EXPECT_EQ(test::fileContents(elsewhere), "kept");
    EXPECT_EQ(test::fileContents(linkedNotes), notes);
}

// A reader in a second process used to remove the writer's temporary between its write and its
// rename: a third of the saves failed.
TEST(OwnFiles, EverySaveLandsWhileAnotherProcessStartsOverTheSameStore)
{
    TempHome home;
    const QString path = home.at(".config/Vessa/defaults.json");
    ASSERT_TRUE(AppSupport::writeAtomically(path, R"({"round":"0"})"));
    int started[2];
    int stop[2];
    ASSERT_EQ(::pipe(started), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t reader = test::forkWhenPoolIsQuiet();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // Starts over the store again and again until the writer is done; never past a bound.
        ::close(started[0]);
        ::close(stop[1]);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int starts = 0; std::chrono::steady_clock::now() < giveUp; ++starts) {
            const UserDefaults startedOver(path, home.path());
            if (starts == 0 && ::write(started[1], "s", 1) != 1) break;
            pollfd done{stop[0], POLLIN, 0};
            if (::poll(&done, 1, 0) != 0) break;
        }
        ::_exit(0);
    }
    ::close(started[1]);
    ::close(stop[0]);
    char signal = 0;
    EXPECT_EQ(::read(started[0], &signal, 1), 1);
    constexpr int saves = 100;
    int failed = 0;
    for (int round = 1; round <= saves; ++round) {
        if (!AppSupport::writeAtomically(path, QStringLiteral(R"({"round":"%1"})").arg(round).toUtf8())) ++failed;
    }
    ::close(stop[1]);
    ::close(started[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(UserDefaults(path).string("round"), QString::number(saves));
}

// A save through a linked defaults.json makes its temporary beside the link, in our own folder,
// while the file it leads to lies on the same file system: nothing is made beside that file. A
// file on another file system (a second disk, a tmpfs) was never saved, and nothing said so: the
// trade failed across the two. Its temporary is made beside the file now, where the trade can
// happen, and nothing of ours is left in either folder.
TEST(OwnFiles, ASaveThroughALinkMakesItsTemporaryWhereTheTradeCanHappen)
{
    TempHome home;
    const auto other = test::folderOnAnotherFileSystem(home.path());
    if (!other) GTEST_SKIP() << "no second file system here";
    struct Case {
        const char* name;
        bool acrossFileSystems;
    };
    const Case cases[] = {{"the same file system", false}, {"another file system", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = c.acrossFileSystems ? other->path() : home.makeFolder("dotfiles");
        const QString target = folder + "/defaults.json";
        ASSERT_TRUE(AppSupport::writeAtomically(target, "{}"));
        const QString link = home.makeLink(QStringLiteral("Vessa%1/defaults.json").arg(&c - cases), target);
        const QString linkFolder = QFileInfo(link).absolutePath();
        auto linked = AppSupport::LinkedFile::open(link, folder, 1024);
        ASSERT_TRUE(linked.has_value());
        QStringList besideTheLink;
        QStringList besideTheFile;
        const auto look = [&] {
            besideTheLink = QDir(linkFolder).entryList({".vessa-saving.*"}, QDir::Files | QDir::Hidden);
            besideTheFile = QDir(folder).entryList({".vessa-saving.*"}, QDir::Files | QDir::Hidden);
        };
        EXPECT_EQ(linked->replace(R"({"a":true})", {.beforeReplace = look, .betweenExchanges = {}}),
                  AppSupport::ReplaceOutcome::replaced);
        EXPECT_EQ(besideTheLink.size(), c.acrossFileSystems ? 0 : 1);
        EXPECT_EQ(besideTheFile.size(), c.acrossFileSystems ? 1 : 0);
        if (c.acrossFileSystems) {
            const QString name = besideTheFile.value(0);
            EXPECT_TRUE(name.startsWith(".vessa-saving.defaults.json.") && name.endsWith(".tmp") &&
                        name.size() == int(sizeof ".vessa-saving.defaults.json.XXXXXX.tmp") - 1)
                << name.toStdString();
        }
        EXPECT_EQ(test::fileContents(target), R"({"a":true})");
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(test::holdsOnly(folder, {"defaults.json"}));
        EXPECT_TRUE(test::holdsOnly(linkFolder, {"defaults.json"}));
    }
}

TEST(OwnFiles, UserDefaultsInPlaceOfAnImpostorStartEmpty)
{
    for (const Impostor impostor : everyImpostor) {
        SCOPED_TRACE(static_cast<int>(impostor));
        TempHome home;
        const QString path = home.at("defaults.json");
        test::plantImpostor(impostor, path, home);
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.boolValue(QStringLiteral("vessa.backgroundRefreshEnabled")).has_value());
    }
}

}  // namespace
}  // namespace vessa
