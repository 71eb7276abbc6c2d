/*
 * Exercises SystemCleanupExecutor::deleteItem end to end against real folders in a temporary
 * sandbox, covering ordinary file and folder removal under the home and applications folders,
 * refusal of unusable keys and paths, removal of Trash records, simulator deletion through xcrun
 * and Docker deletion through a docker tool. Sandbox builds the folders and shell-script tools
 * that log their arguments, and each test reads the disk or that log afterwards to see what really
 * happened. Tests either hand the executor a FakeCommandRunner, whose recorded calls prove nothing
 * ran, or the real SystemCommandRunner aimed at the scripts. thrownBy captures one expected error
 * type so its case, failures, sizes and message can be checked field by field.
 */
#include "engine/SystemCleanupExecutor.h"

#include "engine/DeletionErrors.h"
#include "engine/DockerDeletion.h"
#include "platform/DirectoryWalker.h"
#include "platform/Locations.h"
#include "platform/SafeRemove.h"
#include "probes/SystemCommandRunner.h"
#include "support/FakeCommandRunner.h"
#include "support/PermissionChecksEnforced.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <sys/stat.h>

using namespace vessa;
using vessa::test::FakeCommandRunner;
using vessa::test::TempHome;

namespace {

// A well-formed uppercase UUID used as the simulator key; the tests also pass its lowercase form,
// and both must reach the tool unchanged.
const QString udid = QStringLiteral("0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
// A twelve-character hex image id that the Docker tests expect to be accepted, while the
// six-character "abc123" is expected to be refused.
const QString imageId = QStringLiteral("a1b2c3d4e5f6");

// Uses lstat so the entry itself is checked, not what it points to: a leftover symlink counts as
// existing even when its target is gone, which is how the tests prove a link was removed rather
// than followed.
bool existsNoFollow(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Builds the smallest item deleteItem needs: id and url are both the path, the name is its last
// component and the key decides which removal path runs. The size of 1 is never compared; freed
// bytes come from deleteItem's return value or from the error.
ScannableItem itemAt(const QString& url, const QString& key)
{
    ScannableItem item;
    item.id = url;
    item.name = QFileInfo(url).fileName();
    item.url = url;
    item.size = 1;
    item.enrichmentKey = EnrichmentKey{key};
    return item;
}

// A sandbox with a home folder, an applications folder, a place outside both, and fake tools
// that log every argument they get (one line per run, arguments separated by "|").
struct Sandbox {
    // Declared first on purpose: the members below are initialised in declaration order and all
    // call into root, so it must already exist.
    TempHome root;
    QString home = root.makeFolder("home");
    QString applications = root.makeFolder("Applications");
    // The log sits in the sandbox root, outside home, so tool runs never write into something a
    // test expects to be deleted.
    QString log = root.at("tools.log");

    // Writes an executable shell script under bin/ whose first two lines append each argument
    // followed by "|" and then a newline, before running body. For example, running it with simctl
    // delete X appends "simctl|delete|X|\n". The %1 in the template is the log path and %2 is
    // body.
    QString tool(const QString& name, const QString& body)
    {
        const QString path = root.makeFile(
            "bin/" + name,
            QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" >> '%1'\necho >> '%1'\n%2\n").arg(log, body).toUtf8());
        // EXPECT rather than ASSERT because this function returns a value, and gtest's fatal
        // assertions only work in functions returning void.
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        return path;
    }
    // Returns an empty string when no tool ran at all, because the log file is only created by the
    // first run.
    QString loggedRuns() const
    {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }
    // One applications folder is enough for every test; paths under it are removable in addition
    // to those under home.
    SystemCleanupExecutor executor(CleanupTools tools) const
    {
        return SystemCleanupExecutor(HomePlaces{home, {applications}}, std::move(tools));
    }
    // The real runner, pointed at fake tools only.
    CleanupTools scriptTools(const QStringList& dockerLocations, const QString& xcrun = {}) const
    {
        CleanupTools tools;
        // The real runner is used so each script actually executes, and its log shows exactly the
        // argument list it received.
        tools.runner = std::make_shared<SystemCommandRunner>();
        tools.dockerLocations = dockerLocations;
        // By default the simulator tool points at bin/no-xcrun, which is never created, so a
        // simulator key in a Docker test could not run anything.
        tools.xcrunPath = xcrun.isEmpty() ? root.at("bin/no-xcrun") : xcrun;
        return tools;
    }
};

// Runs the action and returns the error if it was of type Error. Any other std::exception is
// recorded as a test failure, and nothing thrown gives nullopt, so the caller's ASSERT_TRUE fails
// too. Error is caught first; the general handler would otherwise swallow it when Error derives
// from std::exception.
template <typename Error>
std::optional<Error> thrownBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected error: " << other.what();
    }
    return std::nullopt;
}

}  // namespace

// Every key that does not name a simulator or a Docker object deletes the path itself, including
// an empty key and keys such as "dockers:x" or "sim:x" that only resemble tool prefixes. Each key
// gets its own treeN, so an earlier removal cannot hide a later failure.
TEST(CleanupExecutor, RemovesFilesAndTreesForEveryOrdinaryKey)
{
    Sandbox box;
    const char* keys[] = {"url:", "bundle:Yarn", "installer:tool", "app:com.example.app", "", "dockers:x", "sim:x"};
    // The fake runner gets no answers, so none of these keys is expected to run a tool.
    SystemCleanupExecutor executor = box.executor(CleanupTools{std::make_shared<FakeCommandRunner>()});
    int index = 0;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const QString tree = QStringLiteral("tree%1").arg(index++);
        box.root.makeFile("home/" + tree + "/a/b/c.txt", 10);
        box.root.makeFile("home/" + tree + "/.hidden", 1);
        executor.deleteItem(itemAt(box.home + "/" + tree, QString::fromUtf8(key)));
        EXPECT_FALSE(existsNoFollow(box.home + "/" + tree));
    }
    // A bundle directly in the applications folder is removable even though it lies outside home.
    const QString app = box.root.makeFile("Applications/Old.app/Contents/Info.plist", 10);
    executor.deleteItem(itemAt(box.applications + "/Old.app", "app:com.example.old"));
    EXPECT_FALSE(existsNoFollow(box.applications + "/Old.app"));
    const QString file = box.root.makeFile("home/Downloads/setup.dmg", 10);
    executor.deleteItem(itemAt(file, "installer:setup"));
    EXPECT_FALSE(existsNoFollow(file));
    // Removing a single file leaves its parent folder in place.
    EXPECT_TRUE(existsNoFollow(box.home + "/Downloads"));
}

// A link given as the item is removed itself, and a link inside a removed folder is unlinked
// without being followed, so keep.txt in the linked target survives both deletions.
TEST(CleanupExecutor, DeletesLinkNotTarget)
{
    Sandbox box;
    const QString target = box.root.makeFolder("outside/data");
    box.root.makeFile("outside/data/keep.txt", 10);
    const QString link = box.root.makeLink("home/link", target);
    box.root.makeFile("home/item/own.txt", 1);
    box.root.makeLink("home/item/escape", target);

    SystemCleanupExecutor executor = box.executor({});
    executor.deleteItem(itemAt(link, "url:" + link));
    executor.deleteItem(itemAt(box.home + "/item", "bundle:item"));

    EXPECT_FALSE(existsNoFollow(link));
    EXPECT_FALSE(existsNoFollow(box.home + "/item"));
    EXPECT_TRUE(QFileInfo::exists(box.root.at("outside/data/keep.txt")));
}

TEST(CleanupExecutor, NeverReachesOutsideThroughALinkedFolderOnTheWay)
{
    Sandbox box;
    box.root.makeFile("outside/sub/precious.txt", 10);
    box.root.makeLink("home/link", box.root.at("outside"));
    const QString throughLink = box.home + "/link/sub/precious.txt";

    SystemCleanupExecutor executor = box.executor({});
    // The listed path goes through home/link into outside, so the removal is refused with
    // FileRemovalError rather than reaching precious.txt.
    EXPECT_THROW(executor.deleteItem(itemAt(throughLink, "url:" + throughLink)), FileRemovalError);
    EXPECT_TRUE(QFileInfo::exists(box.root.at("outside/sub/precious.txt")));
}

// Here the link lies on the way to an item that really is in home. The failure is reported against
// the link home/p with linkOnTheWay, nothing is counted as freed, no remaining size is given, and
// the file's bytes are checked unchanged.
TEST(CleanupExecutor, AFolderOnTheWayThatBecameALinkFailsTheItemAndNamesTheLink)
{
    Sandbox box;
    const QByteArray thesis = "\\documentclass{article} chapter one";
    box.root.makeFile("home/Documents/work/item/thesis.tex", thesis);
    box.root.makeLink("home/p", box.home + "/Documents/work");
    const QString listed = box.home + "/p/item";
    ScannableItem item = itemAt(listed, "url:" + listed);

    const auto error = thrownBy<FileRemovalError>([&] { box.executor({}).deleteItem(item); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), FileRemovalError::Case::removalFailed);
    ASSERT_EQ(error->failures().size(), 1U);
    EXPECT_EQ(error->failures()[0].path, box.home + "/p");
    EXPECT_EQ(error->failures()[0].error, SafeRemove::linkOnTheWay);
    EXPECT_EQ(error->freedBytes(), 0);
    EXPECT_FALSE(error->remainingBytes());
    EXPECT_TRUE(error->message().contains(box.home + "/p")) << error->message().toStdString();
    EXPECT_EQ(test::fileContents(box.home + "/Documents/work/item/thesis.tex"), thesis);
}

TEST(CleanupExecutor, SaysWhatLeftTheDisk)
{
    Sandbox box;
    // Bytes actually allocated for an entry: lstat reports st_blocks in 512-byte units, so 8
    // blocks gives 4096.
    const auto blocks = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        return qint64(info.st_blocks) * 512;
    };
    box.root.makeFile("home/.cache/tool/own.bin", 6000);
    const QString shared = box.root.makeFile("home/Documents/report.pdf", 30000);
    // A hard link gives report.pdf a second name inside the cache. Removing the cache drops only
    // that name, so its blocks stay allocated and cacheFreed counts just the folder and own.bin.
    ASSERT_EQ(::link(QFile::encodeName(shared).constData(),
                     QFile::encodeName(box.home + "/.cache/tool/report.pdf").constData()),
              0);
    const qint64 cacheFreed = blocks(box.home + "/.cache/tool") + blocks(box.home + "/.cache/tool/own.bin");
    const QString trashed = box.root.makeFile("home/.local/share/Trash/files/old.iso", 9000);
    const QString record = box.root.makeFile("home/.local/share/Trash/info/old.iso.trashinfo", 100);
    // Deleting a Trash item is expected to free the item's blocks plus those of its .trashinfo
    // record.
    const qint64 trashFreed = blocks(trashed) + blocks(record);

    SystemCleanupExecutor executor = box.executor({});
    // The file linked from Documents stays there, and so do its bytes.
    EXPECT_EQ(executor.deleteItem(itemAt(box.home + "/.cache/tool", "bundle:tool")), cacheFreed);
    EXPECT_TRUE(existsNoFollow(shared));
    // A Trash item's record goes with it, and counts.
    EXPECT_EQ(executor.deleteItem(itemAt(trashed, "url:" + trashed)), trashFreed);
}

// The theirs folder is handed to another owner and made read-only, so kept.bin inside it cannot be
// removed while mine.bin can. The error is expected to count only mine.bin as freed and to report
// the remaining size as measured again after the attempt.
TEST(CleanupExecutor, AnItemThatPartlyFailedIsMeasuredAgainAndSaysWhatWent)
{
    Sandbox box;
    box.root.makeFile("home/.cache/big/theirs/kept.bin", 40000);
    box.root.makeFile("home/.cache/big/mine.bin", 90000);
    const QString theirs = box.home + "/.cache/big/theirs";
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0555), 0);
    struct stat mine {};
    ASSERT_EQ(::lstat(QFile::encodeName(box.home + "/.cache/big/mine.bin").constData(), &mine), 0);

    std::optional<FileRemovalError> error;
    {
        // The deletion runs only while this scope object lives; it ends before the mode is
        // restored below.
        test::PermissionChecksEnforced enforced;
        error = thrownBy<FileRemovalError>(
            [&] { box.executor({}).deleteItem(itemAt(box.home + "/.cache/big", "bundle:big")); });
    }
    ::chmod(QFile::encodeName(theirs).constData(), 0755);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), FileRemovalError::Case::removalFailed);
    EXPECT_EQ(error->freedBytes(), qint64(mine.st_blocks) * 512);
    // A fresh DirectoryWalker measurement of what is left must equal remainingBytes, and
    // kept.bin's 40000 bytes set its lower bound.
    const auto left = DirectoryWalker().usage(QFile::encodeName(box.home + "/.cache/big"));
    ASSERT_TRUE(left);
    EXPECT_EQ(error->remainingBytes(), left);
    EXPECT_GE(*left, 40000);
}

// Here the usual Trash folder is a link to MyTrash. The record beside the item in MyTrash/info is
// removed, the unrelated record stays, and so does the Trash link itself.
TEST(CleanupExecutor, ATrashReachedThroughALinkHasItsRecordRemovedWhereItReallyLies)
{
    Sandbox box;
    box.root.makeFolder("home/.local/share");
    box.root.makeLink("home/.local/share/Trash", box.home + "/MyTrash");
    // The scan lists the Trash's items where they really lie.
    const QString item = box.root.makeFile("home/MyTrash/files/x", 10);
    const QString record = box.root.makeFile("home/MyTrash/info/x.trashinfo", 10);
    const QString other = box.root.makeFile("home/MyTrash/info/other.trashinfo", 10);

    box.executor({}).deleteItem(itemAt(item, "url:" + item));

    EXPECT_FALSE(existsNoFollow(item));
    EXPECT_FALSE(existsNoFollow(record));
    EXPECT_TRUE(existsNoFollow(other));
    EXPECT_TRUE(existsNoFollow(box.home + "/.local/share/Trash"));
}

// Unlike a link below home, a home folder that is itself given as a link still allows removals,
// and the items vanish from the real folder it points to.
TEST(CleanupExecutor, AHomeFolderReachedThroughALinkStillHasItsItemsRemoved)
{
    Sandbox box;
    const QString linkedHome = box.root.makeLink("linked-home", box.home);
    box.root.makeFile("home/setup.dmg", 10);
    box.root.makeFile("home/Library/Caches/app/blob", 10);

    SystemCleanupExecutor executor(HomePlaces{linkedHome, {box.applications}});
    executor.deleteItem(itemAt(linkedHome + "/setup.dmg", "installer:setup"));
    executor.deleteItem(itemAt(linkedHome + "/Library/Caches/app", "bundle:app"));
    EXPECT_FALSE(existsNoFollow(box.home + "/setup.dmg"));
    EXPECT_FALSE(existsNoFollow(box.home + "/Library/Caches/app"));
}

// The module cache folders are all mode 0555, yet deletion is expected to succeed, removing mod
// and leaving its parent go/pkg.
TEST(CleanupExecutor, RemovesReadOnlyModuleCache)
{
    Sandbox box;
    box.root.makeFile("home/go/pkg/mod/example.com/m@v1.0.0/go.mod", 10);
    for (const char* folder :
         {"home/go/pkg/mod/example.com/m@v1.0.0", "home/go/pkg/mod/example.com", "home/go/pkg/mod"})
        ASSERT_EQ(::chmod(QFile::encodeName(box.root.at(folder)).constData(), 0555), 0);

    SystemCleanupExecutor executor = box.executor({});
    {
        vessa::test::PermissionChecksEnforced enforced;
        executor.deleteItem(itemAt(box.home + "/go/pkg/mod", "bundle:mod"));
    }
    EXPECT_FALSE(existsNoFollow(box.home + "/go/pkg/mod"));
    EXPECT_TRUE(existsNoFollow(box.home + "/go/pkg"));
}

TEST(CleanupExecutor, AMissingItemIsToldApartAndNamedOnce)
{
    Sandbox box;
    struct Case {
        const char* name;
        QString path;
    };
    // One path whose last part is missing and one whose parent folder is missing; both must give a
    // single ENOENT failure and count as a missing item.
    const Case cases[] = {{"item gone", box.home + "/gone"}, {"folder on the way gone", box.home + "/no-folder/gone"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScannableItem item = itemAt(c.path, "url:" + c.path);
        item.displayLabel = "Old build";

        const auto error = thrownBy<FileRemovalError>([&] { box.executor({}).deleteItem(item); });

        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), FileRemovalError::Case::removalFailed);
        ASSERT_EQ(error->failures().size(), 1U);
        EXPECT_EQ(error->failures()[0].error, ENOENT);
        EXPECT_TRUE(error->wasMissing());
        EXPECT_TRUE(error->itemIsGone());
        // item() returns the display label, not the path.
        EXPECT_EQ(error->item(), "Old build");
        const QString message = error->message();
        // The message names the label once and the path once, so neither is repeated in the text.
        EXPECT_EQ(message.count("Old build"), 1) << message.toStdString();
        EXPECT_EQ(message.count(c.path), 1) << message.toStdString();
    }
    // A failure that leaves the item in place is not a missing item.
    const QString outside = box.root.makeFile("outside/kept", 1);
    // The path exists but lies outside home, so the refusal leaves the item in place and
    // itemIsGone is false.
    const auto refused = thrownBy<FileRemovalError>([&] { box.executor({}).deleteItem(itemAt(outside, "url:x")); });
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->itemIsGone());
}

// Items in the user's Trash take their .trashinfo record along, whether the item is a file or a
// folder, and an item without a record is still removed without error.
TEST(CleanupExecutor, TrashedItemsTakeTheirTrashRecordAlong)
{
    struct Case {
        const char* name;
        bool folder;
        bool record;
    };
    const Case cases[] = {{"report.pdf", false, true}, {"old project", true, true}, {"no record.txt", false, false}};
    Sandbox box;
    const QString trash = box.root.makeFolder("home/.local/share/Trash");
    const QString other = box.root.makeFile("home/.local/share/Trash/info/other.trashinfo", 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString item = trash + "/files/" + c.name;
        if (c.folder) {
            // mid strips the sandbox root and the following slash, because makeFile takes a path
            // relative to root; "<root>/home/.local/..." becomes "home/.local/...". The folder
            // case writes inside.txt so the item is a folder that is not empty.
            box.root.makeFile(item.mid(box.root.path().size() + 1) + "/inside.txt", 10);
        } else {
            box.root.makeFile(item.mid(box.root.path().size() + 1), 10);
        }
        const QString record = trash + "/info/" + c.name + ".trashinfo";
        if (c.record) box.root.makeFile(record.mid(box.root.path().size() + 1), 10);

        box.executor({}).deleteItem(itemAt(item, "url:" + item));
        EXPECT_FALSE(existsNoFollow(item));
        EXPECT_FALSE(existsNoFollow(record));
    }
    EXPECT_TRUE(existsNoFollow(other));
    // Outside the user's Trash the same names are left alone, a folder called "Trash" included.
    const char* lookalikes[][2] = {{"home/files/a.txt", "home/info/a.txt.trashinfo"},
                                   {"home/work/Trash/files/notes.txt", "home/work/Trash/info/notes.txt.trashinfo"}};
    for (const auto& lookalike : lookalikes) {
        SCOPED_TRACE(lookalike[0]);
        const QString plain = box.root.makeFile(lookalike[0], 1);
        const QString record = box.root.makeFile(lookalike[1], 1);
        box.executor({}).deleteItem(itemAt(plain, "url:" + plain));
        EXPECT_FALSE(existsNoFollow(plain));
        EXPECT_TRUE(existsNoFollow(record));
    }
}

TEST(CleanupExecutor, TheTrashFolderComesFromTheDataFolderInUse)
{
    Sandbox box;
    const QString item = box.root.makeFile("home/data/Trash/files/a.txt", 10);
    const QString record = box.root.makeFile("home/data/Trash/info/a.txt.trashinfo", 10);
    const QString usual = box.root.makeFile("home/.local/share/Trash/files/b.txt", 10);
    const QString usualRecord = box.root.makeFile("home/.local/share/Trash/info/b.txt.trashinfo", 10);
    // XDG_DATA_HOME moves the data folder to home/data, so only home/data/Trash counts as the
    // Trash. The record of a.txt there is removed, while b.txt under .local/share/Trash is handled
    // as an ordinary file and its record stays.
    const Locations locations(HomePlaces{box.home, {box.applications}},
                              {{QStringLiteral("XDG_DATA_HOME"), box.home + "/data"}});
    SystemCleanupExecutor executor(locations);
    executor.deleteItem(itemAt(item, "url:" + item));
    executor.deleteItem(itemAt(usual, "url:" + usual));
    EXPECT_FALSE(existsNoFollow(record));
    EXPECT_FALSE(existsNoFollow(usual));
    EXPECT_TRUE(existsNoFollow(usualRecord));
}

TEST(CleanupExecutor, ATrashRecordThatStaysIsReportedApartFromItsGoneItem)
{
    // The record is removed only as a regular file reached without a link; whatever else lies
    // there stays byte for byte, and the item still counts as gone.
    enum class Shape { unwritableInfo, folderAsRecord, linkedInfo };
    struct Case {
        const char* name;
        Shape shape;
        int error;
    };
    // Each shape expects its own errno or SafeRemove code in the single failure: EACCES,
    // notRegularFile or linkOnTheWay.
    const Case cases[] = {
        {"info folder not writable", Shape::unwritableInfo, EACCES},
        {"a folder where the record would be", Shape::folderAsRecord, SafeRemove::notRegularFile},
        {"info folder is a link", Shape::linkedInfo, SafeRemove::linkOnTheWay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const QString item = box.root.makeFile("home/.local/share/Trash/files/a.txt", 10);
        const QString info = box.home + "/.local/share/Trash/info";
        QString kept;
        switch (c.shape) {
            // The record is a regular file in place; the info folder is made unwritable further
            // down.
            case Shape::unwritableInfo: kept = box.root.makeFile("home/.local/share/Trash/info/a.txt.trashinfo", 10); break;
            case Shape::folderAsRecord:
                // A folder stands where the record file would be, with a file inside it.
                kept = box.root.makeFile("home/.local/share/Trash/info/a.txt.trashinfo/inside.txt", 10);
                break;
            case Shape::linkedInfo:
                kept = box.root.makeFile("outside/info/a.txt.trashinfo", 10);
                // The info folder becomes a link to a folder outside home that holds a record of
                // the same name.
                box.root.makeLink("home/.local/share/Trash/info", box.root.at("outside/info"));
                break;
        }
        // Read before the mode change, so the contents can be compared byte for byte after the
        // attempt.
        const QByteArray before = test::fileContents(kept);
        if (c.shape == Shape::unwritableInfo) {
            ASSERT_EQ(::chmod(QFile::encodeName(info).constData(), 0555), 0);
        }
        std::optional<FileRemovalError> error;
        {
            test::PermissionChecksEnforced enforced;
            error = thrownBy<FileRemovalError>([&] { box.executor({}).deleteItem(itemAt(item, "url:" + item)); });
        }
        // Write permission is restored for cleanup only after the deletion has run under the
        // enforced checks.
        if (c.shape == Shape::unwritableInfo) ::chmod(QFile::encodeName(info).constData(), 0755);

        EXPECT_FALSE(existsNoFollow(item));
        EXPECT_EQ(test::fileContents(kept), before);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), FileRemovalError::Case::trashRecordLeft);
        EXPECT_TRUE(error->itemIsGone());
        EXPECT_FALSE(error->wasMissing());
        // The reported path is the record as reached through home's Trash folder, even when the
        // info folder is a link.
        EXPECT_EQ(error->path(), info + "/a.txt.trashinfo");
        ASSERT_EQ(error->failures().size(), 1U);
        EXPECT_EQ(error->failures()[0].error, c.error);
    }
}

// Keys with a tool prefix must be exactly lowercase and well formed. The simulator key must hold a
// bare UUID, and the Docker key an image id or sha256 digest, a volume name, or prune:buildcache.
// The url cases cover empty and relative paths, home, the applications folder and the root
// themselves, dot segments that climb out, and "{home}victim", a sibling that shares home's text
// as a prefix. None of them may run a command or touch a file.
TEST(CleanupExecutor, RefusedKeysAndPathsTouchNothing)
{
    enum class Expect { simulatorInvalid, dockerInvalid, dockerOffline, pathRefused };
    struct Case {
        QString key;
        QString url;  // "{home}", "{root}", "{apps}" stand for the sandbox's folders
        Expect expect;
    };
    const QString victim = "{home}/victim";
    const Case cases[] = {
        {"simulator:", victim, Expect::simulatorInvalid},
        {"simulator:not-a-uuid", victim, Expect::simulatorInvalid},
        {"simulator:../../victim", victim, Expect::simulatorInvalid},
        {"SIMULATOR:" + udid, victim, Expect::simulatorInvalid},
        {"Simulator:" + udid, victim, Expect::simulatorInvalid},
        {"simulator:" + udid + "\n", victim, Expect::simulatorInvalid},
        {"simulator:{" + udid + "}", victim, Expect::simulatorInvalid},
        {"docker:", victim, Expect::dockerInvalid},
        {"docker:image:", victim, Expect::dockerInvalid},
        {"docker:image:-f", victim, Expect::dockerInvalid},
        {"docker:image:abc123", victim, Expect::dockerInvalid},
        {"docker:image:nginx:latest", victim, Expect::dockerInvalid},
        {"docker:image:" + QString(65, 'a'), victim, Expect::dockerInvalid},
        {"docker:image:sha256:", victim, Expect::dockerInvalid},
        {"docker:image:" + imageId + " --all", victim, Expect::dockerInvalid},
        {"Docker:image:" + imageId, victim, Expect::dockerInvalid},
        {"docker:volume:", victim, Expect::dockerInvalid},
        {"docker:volume:-rf", victim, Expect::dockerInvalid},
        {"docker:volume:../etc", victim, Expect::dockerInvalid},
        {"docker:volume:a b", victim, Expect::dockerInvalid},
        {"docker:volume:_private", victim, Expect::dockerInvalid},
        {"docker:prune:images", victim, Expect::dockerInvalid},
        {"docker:prune:volumes", victim, Expect::dockerInvalid},
        {"docker:prune:", victim, Expect::dockerInvalid},
        {"docker:prune:BUILDCACHE", victim, Expect::dockerInvalid},
        {"docker:prune:buildcache ", victim, Expect::dockerInvalid},
        {"DOCKER:UNSUPPORTED", victim, Expect::dockerInvalid},
        {"docker:unsupported", victim, Expect::dockerOffline},
        {"url:", "", Expect::pathRefused},
        {"url:", "home/victim", Expect::pathRefused},
        {"url:", "~/victim", Expect::pathRefused},
        {"url:", "{home}", Expect::pathRefused},
        {"url:", "{home}/", Expect::pathRefused},
        {"url:", "{home}/.", Expect::pathRefused},
        {"url:", "{home}/victim/..", Expect::pathRefused},
        {"url:", "{root}", Expect::pathRefused},
        {"url:", "/", Expect::pathRefused},
        {"url:", "{root}/outside/victim", Expect::pathRefused},
        {"url:", "{home}/../outside/victim", Expect::pathRefused},
        {"url:", "{apps}", Expect::pathRefused},
        {"url:", "{apps}/../outside/victim", Expect::pathRefused},
        {"url:", "{home}victim", Expect::pathRefused},
    };

    // One sandbox for every case: a refusal that touched anything shows in all later cases too.
    Sandbox box;
    // Decoys in each place a refused path might reach; homevictim catches a check that compares by
    // text prefix instead of by folder.
    box.root.makeFile("home/victim/file", 1);
    box.root.makeFile("outside/victim/file", 1);
    box.root.makeFile("Applications/App.app/file", 1);
    box.root.makeFile("homevictim/file", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(("key " + c.key + " url " + c.url).toStdString());
        // A new fake per case, so calls().empty() at the end covers only this case. Even docker
        // info is answered with success, yet no call may be recorded, proving refusal happens
        // before any tool runs.
        auto runner = std::make_shared<FakeCommandRunner>();
        CleanupTools tools;
        tools.runner = runner;
        tools.dockerLocations = {box.root.at("bin/docker")};
        tools.xcrunPath = box.root.at("bin/xcrun");
        runner->answer(box.root.at("bin/docker"), {"info"}, {0, {}});
        QString url = c.url;
        url.replace("{home}", box.home).replace("{root}", box.root.path()).replace("{apps}", box.applications);
        const ScannableItem item = itemAt(url, c.key);
        SystemCleanupExecutor executor = box.executor(tools);

        switch (c.expect) {
            case Expect::simulatorInvalid: {
                const auto error = thrownBy<SimulatorDeletionError>([&] { executor.deleteItem(item); });
                ASSERT_TRUE(error);
                EXPECT_EQ(error->errorCase(), SimulatorDeletionError::Case::invalidUDID);
                EXPECT_EQ(error->key(), c.key);
                break;
            }
            case Expect::dockerInvalid: {
                const auto error = thrownBy<DockerDeletionError>([&] { executor.deleteItem(item); });
                ASSERT_TRUE(error);
                // The whole error must equal invalidTarget for this key, not only its case.
                EXPECT_EQ(*error, DockerDeletionError::invalidTarget({}, c.key));
                break;
            }
            case Expect::dockerOffline: {
                const auto error = thrownBy<DockerDeletionError>([&] { executor.deleteItem(item); });
                ASSERT_TRUE(error);
                EXPECT_EQ(*error, DockerDeletionError::unsupportedOfflineTarget({}));
                break;
            }
            case Expect::pathRefused: {
                const auto error = thrownBy<FileRemovalError>([&] { executor.deleteItem(item); });
                ASSERT_TRUE(error);
                EXPECT_EQ(error->errorCase(), FileRemovalError::Case::refused);
                EXPECT_FALSE(error->reason().isEmpty());
                break;
            }
        }
        EXPECT_TRUE(runner->calls().empty());
        for (const char* kept :
             {"home/victim/file", "outside/victim/file", "Applications/App.app/file", "homevictim/file"})
            EXPECT_TRUE(existsNoFollow(box.root.at(kept))) << kept;
    }
}

TEST(CleanupExecutor, UnusableHomeFolderAllowsNoRemovalOutsideApplications)
{
    Sandbox box;
    const QString file = box.root.makeFile("outside/victim", 1);
    // With "/" as home, nothing outside the applications folder may be removed, so a file anywhere
    // else is refused and stays.
    SystemCleanupExecutor executor(HomePlaces{"/", {box.applications}});
    const auto error = thrownBy<FileRemovalError>([&] { executor.deleteItem(itemAt(file, "url:" + file)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), FileRemovalError::Case::refused);
    EXPECT_TRUE(existsNoFollow(file));
}

TEST(CleanupExecutor, RemovesTheStandardizedPathItChecked)
{
    Sandbox box;
    box.root.makeFile("home/a/keep", 1);
    box.root.makeFile("home/b/file", 1);
    // "home/a/../b/" is standardised to home/b before the checks, and that standardised path is
    // what gets removed, while a is left alone.
    box.executor({}).deleteItem(itemAt(box.home + "/a/../b/", "url:x"));
    EXPECT_FALSE(existsNoFollow(box.home + "/b"));
    EXPECT_TRUE(existsNoFollow(box.home + "/a/keep"));
}

// Simulator keys run "xcrun simctl delete" with the UDID exactly as given, upper or lower case,
// and never remove the item's url on disk.
TEST(CleanupExecutor, DeletesSimulatorsThroughTheSimulatorTool)
{
    Sandbox box;
    box.root.makeFile("home/sim/device.plist", 1);
    const QString xcrun = box.tool("xcrun", "exit 0");
    SystemCleanupExecutor executor = box.executor(box.scriptTools({}, xcrun));

    executor.deleteItem(itemAt(box.home + "/sim", "simulator:" + udid));
    executor.deleteItem(itemAt(box.home + "/sim", "simulator:" + udid.toLower()));

    EXPECT_EQ(box.loggedRuns(), "simctl|delete|" + udid + "|\nsimctl|delete|" + udid.toLower() + "|\n");
    EXPECT_TRUE(existsNoFollow(box.home + "/sim/device.plist"));
}

TEST(CleanupExecutor, SimulatorToolFailuresNameTheToolAndStatus)
{
    struct Case {
        const char* body;  // empty: no tool at all
        int status;
        const char* says;
    };
    const Case cases[] = {{"exit 3", 3, "exited with status 3"}, {nullptr, -1, "could not be started"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Sandbox box;
        // For the nullptr case no script is written, so the path does not exist and the runner
        // reports status -1.
        const QString xcrun = c.body ? box.tool("xcrun", c.body) : box.root.at("bin/xcrun");
        ScannableItem item = itemAt(box.home + "/sim", "simulator:" + udid);
        item.displayLabel = "iPhone 15";

        const auto error =
            thrownBy<SimulatorDeletionError>([&] { box.executor(box.scriptTools({}, xcrun)).deleteItem(item); });

        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), SimulatorDeletionError::Case::deleteFailed);
        EXPECT_EQ(error->udid(), udid);
        EXPECT_EQ(error->exitCode(), c.status);
        // The recorded command starts with the xcrun path actually used, and the message quotes it
        // joined by spaces.
        EXPECT_EQ(error->command(), (QStringList{xcrun, "simctl", "delete", udid}));
        const QString message = error->message();
        for (const QString& part : {QString("iPhone 15"), xcrun + " simctl delete " + udid, QString(c.says)})
            EXPECT_TRUE(message.contains(part)) << message.toStdString();
    }
}

// Each Docker key becomes one docker command after a successful "docker info". The first location
// does not exist, so the script in second place must be found and used.
TEST(CleanupExecutor, DeletesDockerObjectsThroughTheDockerTool)
{
    struct Case {
        QString key;
        QString runs;
    };
    // A digest is "sha256:" followed by exactly 64 hex characters.
    const QString digest = "sha256:" + QString(64, 'e');
    const Case cases[] = {
        {"docker:image:" + imageId, "rmi|-f|" + imageId + "|"},
        {"docker:image:" + digest, "rmi|-f|" + digest + "|"},
        {"docker:volume:pg_data.1", "volume|rm|-f|pg_data.1|"},
        {"docker:prune:buildcache", "builder|prune|-a|-f|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        Sandbox box;
        const QString docker = box.tool("docker", "exit 0");
        const QString synthetic = box.home + "/Library/Containers/com.docker.docker/Data/buildcache";
        box.root.makeFile("home/Library/Containers/com.docker.docker/Data/buildcache/x", 1);

        box.executor(box.scriptTools({box.root.at("bin/missing"), docker})).deleteItem(itemAt(synthetic, c.key));

        // The log holds the info run first, then the deletion, one line each.
        EXPECT_EQ(box.loggedRuns(), "info|\n" + c.runs + "\n");
        EXPECT_TRUE(existsNoFollow(synthetic + "/x"));  // a tool's item never touches its location
    }
}

TEST(CleanupExecutor, DockerFailuresNameTheCommandAndStatus)
{
    Sandbox box;
    // The script succeeds only for "info", so the availability check passes and the rmi that
    // follows exits with status 1.
    const QString docker = box.tool("docker", "[ \"$1\" = info ] && exit 0\nexit 1");
    ScannableItem item = itemAt(box.home + "/img", "docker:image:" + imageId);
    item.displayLabel = "nginx:latest";

    const auto error = thrownBy<DockerDeletionError>([&] { box.executor(box.scriptTools({docker})).deleteItem(item); });

    ASSERT_TRUE(error);
    // The error carries the full command, with the docker path first, and the exit status; the
    // message quotes the label, that command and the status.
    EXPECT_EQ(*error, DockerDeletionError::deleteFailed({}, {docker, "rmi", "-f", imageId}, 1));
    const QString message = error->message();
    for (const QString& part : {QString("nginx:latest"), docker + " rmi -f " + imageId, QString("status 1")})
        EXPECT_TRUE(message.contains(part)) << message.toStdString();
}

// When docker info exits non-zero, the error is dockerNotAvailable and the log shows that nothing
// but info was run.
TEST(CleanupExecutor, NoAnsweringDockerMeansNothingRuns)
{
    Sandbox box;
    const QString stopped = box.tool("docker", "exit 1");
    const auto error = thrownBy<DockerDeletionError>([&] {
        box.executor(box.scriptTools({box.root.at("bin/missing"), stopped}))
            .deleteItem(itemAt(box.home + "/img", "docker:volume:data"));
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, DockerDeletionError::dockerNotAvailable({}));
    EXPECT_EQ(box.loggedRuns(), "info|\n");
}

TEST(CleanupExecutor, ToolThatNeverEndsIsStoppedAtItsTimeLimit)
{
    Sandbox box;
    // exec replaces the shell with sleep, so the process the runner started is the one that must
    // be stopped at the limit.
    const QString docker = box.tool("docker", "[ \"$1\" = info ] && exit 0\nexec sleep 30");
    CleanupTools tools = box.scriptTools({docker});
    // 200 ms is far below the script's 30-second sleep, so only the time limit can end the run.
    tools.toolTimeLimit = std::chrono::milliseconds(200);

    const auto error = thrownBy<DockerDeletionError>(
        [&] { box.executor(tools).deleteItem(itemAt(box.home + "/x", "docker:prune:buildcache")); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), DockerDeletionError::Case::deleteFailed);
    // A stopped run reports a non-zero exit code, and the message mentions the time limit.
    EXPECT_NE(error->exitCode(), 0);
    EXPECT_TRUE(error->message().contains("time limit")) << error->message().toStdString();
}

TEST(DockerDeletion, ArgumentsForEveryTarget)
{
    struct Case {
        DockerDeletionTarget target;
        QStringList arguments;
    };
    const Case cases[] = {
        {DockerDeletionTarget::image(imageId), {"rmi", "-f", imageId}},
        {DockerDeletionTarget::volume("data"), {"volume", "rm", "-f", "data"}},
        {DockerDeletionTarget::prune(DockerPruneKind::images), {"image", "prune", "-a", "-f"}},
        {DockerDeletionTarget::prune(DockerPruneKind::volumes), {"volume", "prune", "-f"}},
        {DockerDeletionTarget::prune(DockerPruneKind::buildcache), {"builder", "prune", "-a", "-f"}},
    };
    // Image and buildcache prunes pass -a and every form passes -f, so docker never waits for an
    // answer.
    for (const Case& c : cases) EXPECT_EQ(DockerDeletion::arguments(c.target), c.arguments);
}

TEST(DockerDeletion, GivenToolPathSkipsTheLocator)
{
    FakeCommandRunner runner;
    runner.answer("/given/docker", {"volume", "rm", "-f", "data"}, {0, {}});
    CleanupTools tools;
    // The no-op deleter lets the shared pointer borrow the stack-owned fake without deleting it
    // when tools goes away.
    tools.runner = std::shared_ptr<const CommandRunning>(&runner, [](const CommandRunning*) {});
    tools.dockerLocations = {"/located/docker"};

    DockerDeletion::deleteTarget(DockerDeletionTarget::volume("data"), QStringLiteral("/given/docker"), tools, "data");

    // Exactly one call is recorded, and it goes to the given path; the located path is never used.
    ASSERT_EQ(runner.calls().size(), 1U);
    EXPECT_EQ(runner.calls()[0].executablePath, "/given/docker");
}

TEST(CleanupExecutor, APathThatLostItsNameToReplacementCharactersIsRefused)
{
    // "cache\xff" reads back as "cache\uFFFD", which is also the real name of its sibling:
    // removing by that text would delete the sibling and report success.
    Sandbox box;
    const QByteArray home = QFile::encodeName(box.home);
    // Two neighbouring folders whose byte names differ, yet the first decodes to the second's
    // name.
    const QByteArray odd = home + "/cache\xff";
    const QByteArray sibling = home + "/cache\xef\xbf\xbd";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(sibling.constData(), 0755), 0);
    // A lone surrogate has no valid encoding as a file name, so this path cannot name any entry
    // reliably and must be refused too.
    const QString loneSurrogate = box.home + QStringLiteral("/cache") + QChar(0xD800);
    for (const QString& path : {QFile::decodeName(odd), loneSurrogate}) {
        const auto error = thrownBy<FileRemovalError>([&] { box.executor({}).deleteItem(itemAt(path, "url:x")); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), FileRemovalError::Case::refused);
    }
    struct stat info {};
    // Both folders must survive; the odd one is then removed so the sandbox can be cleaned up.
    EXPECT_EQ(::lstat(odd.constData(), &info), 0);
    EXPECT_EQ(::lstat(sibling.constData(), &info), 0);
    ::rmdir(odd.constData());
}

TEST(CleanupExecutor, FailureTextsComeFromTheUsersLanguageAndCutLongPaths)
{
    Sandbox box;
    const QString outside = box.root.makeFile("outside/victim", 1);
    QString deep = box.home;
    // 5000 levels of "/d" make a path of about 10000 characters, far beyond the 1200-character
    // limit set on the message below.
    for (int level = 0; level < 5000; ++level) deep += QStringLiteral("/d");
    struct Case {
        const char* lang;
        QString path;
        const char* expected;  // a fragment of the sentence in that language
    };
    const Case cases[] = {
        {"en_US.UTF-8", outside, "Nothing was touched"},
        {"pt_BR.UTF-8", outside, "Nada foi alterado"},
        {"pt_BR.UTF-8", deep, "Não foi possível apagar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // The scoped environment restores LANG after each case, so one language cannot leak into
        // the next.
        test::ScopedEnvironment environment;
        environment.set("LANG", c.lang);
        // Caught as the DeletionError base, because the refusal and the failure on the deep path
        // may be different error types.
        const auto error = thrownBy<DeletionError>([&] { box.executor({}).deleteItem(itemAt(c.path, "url:x")); });
        ASSERT_TRUE(error);
        const QString message = error->message();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.left(400).toStdString();
        EXPECT_TRUE(message.contains(error->item())) << "the sentence names the item";
        // The whole sentence stays under 1200 characters only if the 10000-character path is
        // shortened in the message.
        EXPECT_LT(message.size(), 1200) << "a path in a message is cut in the middle";
    }
}
