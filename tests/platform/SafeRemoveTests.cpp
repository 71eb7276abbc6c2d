/*
 * Exercises SafeRemove::removeItem and removeRegularFile on trees that TempHome lays out: whole
 * removal, links deleted without touching their targets, read-only folders the user owns, entries
 * owned by another user, and paths that name no item or pass through a link, a dot component or a
 * mount. Each call returns a Result whose failures name a path, an error (an errno or one of
 * SafeRemove's own codes) and a reason, and whose freedBytes counts the blocks that left the disk.
 * Permission cases run the removal inside a PermissionChecksEnforced scope. Mount cases run in a
 * child with a private mount namespace that answers through its exit code, and are skipped when
 * mounting is refused.
 */
#include "platform/SafeRemove.h"

#include "support/PermissionChecksEnforced.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"
#include "support/QuietFork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vessa;
using vessa::test::PermissionChecksEnforced;
using vessa::test::TempHome;

namespace {

// lstat rather than stat, so a link counts as present even if its target is gone, and a removed
// link reads as absent.
bool existsNoFollow(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Masking with 07777 keeps the permission bits together with setuid, setgid and sticky, and drops
// the file type bits.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// Builds one line per failure, used only as the message of a failed expectation.
std::string describe(const std::vector<SafeRemove::Failure>& failures)
{
    std::string text;
    for (const auto& failure : failures)
        text += failure.path.toStdString() + ": " + failure.reason.toStdString() + "\n";
    return text;
}

}  // namespace

TEST(SafeRemove, RemovesTreeWhole)
{
    TempHome home;
    home.makeFile("item/a.txt", 10);
    home.makeFile("item/.hidden", 3);
    home.makeFile("item/deep/er/still/b.bin", 4096);
    home.makeFolder("item/empty");
    home.makeFile("sibling.txt", 1);

    const auto failures = SafeRemove::removeItem(home.at("item")).failures;

    EXPECT_TRUE(failures.empty()) << describe(failures);
    EXPECT_FALSE(existsNoFollow(home.at("item")));
    EXPECT_TRUE(existsNoFollow(home.at("sibling.txt")));
}

TEST(SafeRemove, RemovesFileAndTrailingSlashNamesSameItem)
{
    TempHome home;
    home.makeFile("file.txt", 5);
    home.makeFolder("folder/inner");

    EXPECT_TRUE(SafeRemove::removeItem(home.at("file.txt")).failures.empty());
    // The trailing slash must still name the folder itself, so the whole folder goes, not just
    // what is inside it.
    EXPECT_TRUE(SafeRemove::removeItem(home.at("folder/")).failures.empty());
    EXPECT_FALSE(existsNoFollow(home.at("file.txt")));
    EXPECT_FALSE(existsNoFollow(home.at("folder")));
}

TEST(SafeRemove, DeletesLinkNotTarget)
{
    TempHome home;
    const QString folder = home.makeFolder("target-folder");
    home.makeFile("target-folder/keep.txt", 8);
    const QString file = home.makeFile("target-file.txt", 8);
    home.makeLink("link-to-folder", folder);
    home.makeLink("link-to-file", file);
    home.makeLink("dangling", home.at("nothing-here"));

    // The dangling link has no target at all, so removing it shows the link itself is what gets
    // removed; the two targets are checked afterwards.
    for (const char* link : {"link-to-folder", "link-to-file", "dangling"}) {
        SCOPED_TRACE(link);
        const auto failures = SafeRemove::removeItem(home.at(link)).failures;
        EXPECT_TRUE(failures.empty()) << describe(failures);
        EXPECT_FALSE(existsNoFollow(home.at(link)));
    }
    EXPECT_TRUE(QFileInfo::exists(home.at("target-folder/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST(SafeRemove, InnerLinkToOutsideFolderLeavesItIntact)
{
    TempHome home;
    const QString outside = home.makeFolder("outside");
    home.makeFile("outside/precious.txt", 100);
    home.makeFolder("outside/sub");
    home.makeFile("item/own.txt", 1);
    home.makeLink("item/link", outside);
    // A link to a single file sits deeper in the item; like item/link, it must go while
    // precious.txt stays.
    home.makeLink("item/nested/link-to-file", home.at("outside/precious.txt"));

    const auto failures = SafeRemove::removeItem(home.at("item")).failures;

    EXPECT_TRUE(failures.empty()) << describe(failures);
    EXPECT_FALSE(existsNoFollow(home.at("item")));
    EXPECT_TRUE(QFileInfo::exists(home.at("outside/precious.txt")));
    EXPECT_TRUE(QFileInfo(home.at("outside/sub")).isDir());
}

TEST(SafeRemove, RemovesReadOnlyFoldersTheUserOwns)
{
    TempHome home;
    // Module caches mark folders and files read-only; a folder may even lack read permission.
    home.makeFile("item/mod@v1/go.mod", 10);
    home.makeFile("item/mod@v1/pkg/a.go", 10);
    home.makeFile("item/locked/secret", 10);
    // Modes are set from the deepest entry up to item, so each chmod still runs while its parent
    // can be searched.
    setMode(home.at("item/mod@v1/pkg/a.go"), 0444);
    setMode(home.at("item/mod@v1/pkg"), 0555);
    setMode(home.at("item/mod@v1"), 0555);
    // locked has no permissions at all, so its contents cannot even be listed as it stands, yet
    // the whole item is expected to go with no failure.
    setMode(home.at("item/locked"), 0000);
    setMode(home.at("item"), 0555);

    std::vector<SafeRemove::Failure> failures;
    {
        // Only the removal runs inside the enforced scope; the scope closes before the checks
        // below.
        PermissionChecksEnforced enforced;
        failures = SafeRemove::removeItem(home.at("item")).failures;
    }

    EXPECT_TRUE(failures.empty()) << describe(failures);
    EXPECT_FALSE(existsNoFollow(home.at("item")));
}

TEST(SafeRemove, ReportsEveryEntryItCannotRemoveAndChangesNothingNotOwned)
{
    TempHome home;
    home.makeFile("item/theirs/one", 1);
    home.makeFile("item/theirs/two", 1);
    home.makeFile("item/mine", 1);
    // theirs is handed to uid and gid 65534 and then made read-only, so its two entries cannot be
    // unlinked and its mode is not the test process's to change back under the enforced checks.
    ASSERT_EQ(::chown(QFile::encodeName(home.at("item/theirs")).constData(), 65534, 65534), 0);
    setMode(home.at("item/theirs"), 0555);

    std::vector<SafeRemove::Failure> failures;
    {
        PermissionChecksEnforced enforced;
        failures = SafeRemove::removeItem(home.at("item")).failures;
    }

    // Each entry in theirs is one failure, in the order one then two; theirs itself is not
    // reported on its own, and mine, which the user owns, still goes.
    ASSERT_EQ(failures.size(), 2U) << describe(failures);
    EXPECT_EQ(failures[0].path, home.at("item/theirs/one"));
    EXPECT_EQ(failures[1].path, home.at("item/theirs/two"));
    for (const auto& failure : failures) {
        EXPECT_EQ(failure.error, EACCES);
        EXPECT_FALSE(failure.reason.isEmpty());
    }
    EXPECT_FALSE(existsNoFollow(home.at("item/mine")));
    // The mode of theirs is unchanged, so the removal did not loosen a folder it does not own in
    // order to get inside.
    EXPECT_EQ(modeOf(home.at("item/theirs")), 0555U);
    // Write permission is given back only after the unchanged 0555 has been checked.
    setMode(home.at("item/theirs"), 0755);
}

TEST(SafeRemove, NeverChangesTheFolderHoldingTheItem)
{
    TempHome home;
    home.makeFile("parent/item/file", 1);
    // parent is read-only, so everything below item can go but item's own entry, which lives in
    // parent, cannot.
    setMode(home.at("parent"), 0555);

    std::vector<SafeRemove::Failure> failures;
    {
        PermissionChecksEnforced enforced;
        failures = SafeRemove::removeItem(home.at("parent/item")).failures;
    }

    // The item's contents were ours to remove; the item's own entry lives in a folder that is not.
    ASSERT_EQ(failures.size(), 1U) << describe(failures);
    EXPECT_EQ(failures[0].path, home.at("parent/item"));
    EXPECT_EQ(failures[0].error, EACCES);
    // parent's mode stays 0555, so the removal did not widen the folder holding the item to get
    // its entry out.
    EXPECT_EQ(modeOf(home.at("parent")), 0555U);
    setMode(home.at("parent"), 0755);
}

TEST(SafeRemove, MissingItemIsAFailure)
{
    TempHome home;
    const auto failures = SafeRemove::removeItem(home.at("gone")).failures;
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_EQ(failures[0].path, home.at("gone"));
    // A missing item is reported with ENOENT rather than taken as already removed.
    EXPECT_EQ(failures[0].error, ENOENT);
}

TEST(SafeRemove, RefusesAnItemReachedThroughALinkedFolder)
{
    TempHome home;
    home.makeFile("real/item/file", 1);
    home.makeLink("alias", home.at("real"));

    // Tried once with an empty root and once with the fake home as root; either way, alias is the
    // failure.
    for (const QString& root : {QString(), home.path()}) {
        SCOPED_TRACE(root.toStdString());
        const auto failures = SafeRemove::removeItem(home.at("alias/item"), root).failures;

        // Opened without following links, the linked folder is no folder at all: the link is named.
        ASSERT_EQ(failures.size(), 1U);
        EXPECT_EQ(failures[0].path, home.at("alias"));
        EXPECT_EQ(failures[0].error, SafeRemove::linkOnTheWay);
        // The target behind the link is untouched, so nothing was removed by following alias.
        EXPECT_TRUE(QFileInfo::exists(home.at("real/item/file")));
    }
}

TEST(SafeRemove, RejectsPathsThatNameNoItem)
{
    TempHome home;
    home.makeFile("a/b", 1);
    // The cases: an empty path, a relative path, /, paths ending in .. or ., and one holding a NUL
    // byte, built with an explicit length of 3 so that the NUL stays inside the string.
    const QString cases[] = {"", "relative/path", "/", home.at("a/.."), home.at("a/."), QString::fromUtf8("a\0b", 3)};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        const auto failures = SafeRemove::removeItem(path).failures;
        ASSERT_EQ(failures.size(), 1U);
        // Each bad path yields exactly one failure with invalidPath, and a/b survives all six
        // calls.
        EXPECT_EQ(failures[0].error, SafeRemove::invalidPath);
    }
    EXPECT_TRUE(QFileInfo::exists(home.at("a/b")));
}

TEST(SafeRemove, NeverEntersAFolderOnAnotherFileSystem)
{
    TempHome home;
    home.makeFile("item/own.txt", 1);
    const QString mountPoint = home.makeFolder("item/mounted");
    const QByteArray mountPath = QFile::encodeName(mountPoint);
    const QByteArray itemPath = QFile::encodeName(home.at("item"));

    // The child mounts a small file system inside the item in a mount namespace of its own, so
    // nothing of it can outlive the test; it answers through its exit code.
    enum : int { removedAsExpected = 0, cannotMount = 10, wrongFailures = 11, mountedFileGone = 12 };
    const pid_t child = test::forkWhenPoolIsQuiet();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A 64k tmpfs mounted at item/mounted puts a folder from another file system inside the
        // item; every failed step exits with cannotMount.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", mountPath.constData(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(cannotMount);
        // kept lives on the mounted file system and must still be there after the removal.
        const QByteArray kept = mountPath + "/kept";
        const int fd = ::open(kept.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) ::_exit(cannotMount);
        ::close(fd);
        const auto failures = SafeRemove::removeItem(QFile::decodeName(itemPath)).failures;
        // The one failure must be the mount point itself, with otherFileSystem; anything else
        // exits with wrongFailures.
        if (failures.size() != 1 || failures[0].error != SafeRemove::otherFileSystem ||
            failures[0].path != QFile::decodeName(mountPath))
            ::_exit(wrongFailures);
        struct stat info {};
        ::_exit(::lstat(kept.constData(), &info) == 0 ? removedAsExpected : mountedFileGone);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannotMount) GTEST_SKIP() << "mounting a file system needs privileges this run lacks";
    EXPECT_EQ(WEXITSTATUS(status), removedAsExpected);
    // What lay beside the mount point went; the folder holding the mount point had to stay.
    EXPECT_FALSE(existsNoFollow(home.at("item/own.txt")));
    // The mount point folder stays because the child could not enter it; by the time the parent
    // looks, the child's mount is gone with its namespace.
    EXPECT_TRUE(existsNoFollow(mountPoint));
}

namespace {

using vessa::test::cannotMount;
using vessa::test::inPrivateMountNamespace;

// Binds from onto to with MS_BIND and returns whether the mount succeeded; callers answer
// cannotMount when it fails.
bool bindMount(const QString& from, const QString& to)
{
    return ::mount(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), nullptr, MS_BIND,
                   nullptr) == 0;
}

}  // namespace

TEST(SafeRemove, NeverEmptiesABindMountOfTheSameFileSystem)
{
    // A bind mount shares the device number of the folder around it, so only the mount itself
    // tells it apart; what it shows lives elsewhere and must stay byte for byte, whether it
    // lies inside the item, is the item, or lies on the way to it.
    struct Case {
        const char* name;
        const char* mountAt;  // relative to the fake home, which is the root
        const char* item;
    };
    // mountAt is where out gets bound: inside item, over item itself, or over mid, one or two
    // levels above item.
    const Case cases[] = {{"bind mount inside the item", "item/mnt", "item"},
                          {"the item is a bind mount", "item", "item"},
                          {"mount right above the item", "mid", "mid/item"},
                          {"mount further up the way", "mid", "mid/deeper/item"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        home.makeFile("out/keep.txt", 100);
        home.makeFile("out/sub/deep.txt", 5000);
        // Once out is bound at mid, mid/item and mid/deeper/item show these files from out, so the
        // last two cases have something they must not remove.
        home.makeFile("out/item/keep.txt", 100);
        home.makeFile("out/deeper/item/keep.txt", 100);
        home.makeFile("item/own.txt", 1);
        home.makeFolder(c.mountAt);
        const QStringList kept{"out/keep.txt", "out/sub/deep.txt", "out/item/keep.txt", "out/deeper/item/keep.txt"};
        QList<QByteArray> before;
        // Contents are read before any mount, so the byte-for-byte check below compares against
        // the untouched files.
        for (const QString& file : kept) before.append(test::fileContents(home.at(file)));
        const QString item = home.at(c.item);
        const QString mountPoint = home.at(c.mountAt);

        const auto exitCode = inPrivateMountNamespace([&] {
            if (!bindMount(home.at("out"), mountPoint)) return cannotMount;
            // Whether the mount lies inside, at or above the item, the single expected failure is
            // the mount point, reported with SafeRemove::mountPoint.
            const auto failures = SafeRemove::removeItem(item, home.path()).failures;
            const bool reported = failures.size() == 1 && failures[0].error == SafeRemove::mountPoint &&
                                  failures[0].path == mountPoint;
            return reported ? 0 : 1;
        });
        // An empty result from inPrivateMountNamespace is taken as mounting being refused here,
        // and the test is skipped.
        if (!exitCode) GTEST_SKIP() << "mounting needs privileges this run lacks (unshare -m as root)";
        EXPECT_EQ(*exitCode, 0) << "the mount point was not reported as the one failure";
        for (qsizetype index = 0; index < kept.size(); ++index)
            EXPECT_EQ(test::fileContents(home.at(kept[index])), before[index]) << kept[index].toStdString();
    }
}

TEST(SafeRemove, ARegularFileOnlyRemovalLeavesEverythingElse)
{
    TempHome home;
    home.makeFile("root/file", 3);
    home.makeFile("root/folder/inside.txt", 3);
    home.makeFile("outside/target", 3);
    home.makeLink("root/link", home.at("outside/target"));
    home.makeLink("root/linked", home.at("outside"));
    struct Case {
        const char* name;
        // error holds the one failure's code that each case expects, or 0 when the case expects no
        // failure at all.
        int error;  // 0: removed
    };
    // A folder and a link are refused with notRegularFile; linked/target passes through a link on
    // the way and is refused with linkOnTheWay; missing yields ENOENT.
    const Case cases[] = {{"file", 0},
                          {"folder", SafeRemove::notRegularFile},
                          {"link", SafeRemove::notRegularFile},
                          {"linked/target", SafeRemove::linkOnTheWay},
                          {"missing", ENOENT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name is taken below root, and root is passed as the limit of the way checked.
        const auto failures = SafeRemove::removeRegularFile(home.at("root/") + c.name, home.at("root")).failures;
        if (c.error == 0) {
            EXPECT_TRUE(failures.empty()) << describe(failures);
            EXPECT_FALSE(existsNoFollow(home.at("root/") + c.name));
        } else {
            ASSERT_EQ(failures.size(), 1U) << describe(failures);
            EXPECT_EQ(failures[0].error, c.error);
        }
    }
    // The refused folder, the refused link and the file outside root all remain after every case.
    EXPECT_TRUE(existsNoFollow(home.at("root/folder/inside.txt")));
    EXPECT_TRUE(existsNoFollow(home.at("root/link")));
    EXPECT_TRUE(existsNoFollow(home.at("outside/target")));
}

TEST(SafeRemove, RefusesDotComponentsBelowTheRoot)
{
    TempHome home;
    home.makeFile("home/inside/a.txt", 1);
    home.makeFile("out/dir/keep.txt", 1);
    const QString root = home.at("home");
    // Each path holds a component that is ., .. or empty; the first would climb out of root to
    // out/dir.
    const QString paths[] = {root + "/../out/dir", root + "/./inside", root + "//inside", root + "/inside/..",
                             root + "/inside/."};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto failures = SafeRemove::removeItem(path, root).failures;
        ASSERT_EQ(failures.size(), 1U) << describe(failures);
        EXPECT_EQ(failures[0].error, SafeRemove::invalidPath);
    }
    // Neither the folder outside root nor the one inside it lost anything to the refused calls.
    EXPECT_TRUE(existsNoFollow(home.at("out/dir/keep.txt")));
    EXPECT_TRUE(existsNoFollow(home.at("home/inside/a.txt")));
}

namespace {

// Allocated bytes: st_blocks always counts 512-byte units, whatever the file system's block size,
// so 8 blocks give 4096.
qint64 blocksOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return qint64(info.st_blocks) * 512;
}

void hardLink(const QString& existing, const QString& link)
{
    ASSERT_EQ(::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

}  // namespace

TEST(SafeRemove, FreesAFilesBlocksOnlyWithItsLastLink)
{
    struct Case {
        const char* name;
        std::function<void(TempHome&)> make;  // lays out "item" and whatever lies beside it
        // Paths whose blocks are summed before the removal; a file with several links is listed
        // once, under any one of its links.
        QStringList counted;                  // what leaves the disk, each once
        // Links outside the item; their file keeps its blocks, so it adds nothing to counted.
        QStringList kept;                     // links outside the item, still there afterwards
    };
    const Case cases[] = {
        {"plain tree",
         [](TempHome& h) {
             h.makeFile("item/a.bin", 5000);
             h.makeFile("item/sub/b.bin", 9000);
         },
         {"item", "item/a.bin", "item/sub", "item/sub/b.bin"},
         {}},
        {"cache file linked from Documents",
         [](TempHome& h) {
             h.makeFile("Documents/thesis.pdf", 20000);
             h.makeFile("item/own.bin", 3000);
             hardLink(h.at("Documents/thesis.pdf"), h.at("item/thesis.pdf"));
         },
         {"item", "item/own.bin"},
         {"Documents/thesis.pdf"}},
        {"two links inside the item",
         [](TempHome& h) {
             h.makeFile("item/a/blob", 20000);
             h.makeFolder("item/b");
             hardLink(h.at("item/a/blob"), h.at("item/b/blob"));
         },
         {"item", "item/a", "item/b", "item/a/blob"},
         {}},
        {"store linked into a project, the store deleted",
         [](TempHome& h) {
             h.makeFile("item/pkg/index.js", 12000);
             h.makeFile("item/pkg/lib.js", 7000);
             h.makeFolder("project/node_modules/pkg");
             hardLink(h.at("item/pkg/index.js"), h.at("project/node_modules/pkg/index.js"));
             hardLink(h.at("item/pkg/lib.js"), h.at("project/node_modules/pkg/lib.js"));
         },
         {"item", "item/pkg"},
         {"project/node_modules/pkg/index.js", "project/node_modules/pkg/lib.js"}},
        {"a file item with a link elsewhere",
         [](TempHome& h) {
             h.makeFile("item", 8000);
             hardLink(h.at("item"), h.at("other"));
         },
         {},
         {"other"}},
        {"a file item", [](TempHome& h) { h.makeFile("item", 8000); }, {"item"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        c.make(home);
        qint64 expected = 0;
        // Sizes are read before the removal, since afterwards the counted paths are gone.
        for (const QString& path : c.counted) expected += blocksOf(home.at(path));

        const SafeRemove::Result result = SafeRemove::removeItem(home.at("item"), home.path());

        EXPECT_TRUE(result.failures.empty()) << describe(result.failures);
        EXPECT_FALSE(existsNoFollow(home.at("item")));
        // freedBytes must equal the sum exactly: a file counted at a link that was not its last,
        // or counted twice, would change it.
        EXPECT_EQ(result.freedBytes, expected);
        for (const QString& path : c.kept) EXPECT_TRUE(existsNoFollow(home.at(path))) << path.toStdString();
    }
}

TEST(SafeRemove, LinksSpreadOverFoldersRemovedSideBySideAreFreedOnce)
{
    // Many folders, each holding a link to every shared file: the removal splits them over the
    // pool's threads, and whichever thread takes a file's last link counts it.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TempHome home;
        constexpr int folders = 24;
        constexpr int shared = 6;
        // Shared files of 4096 to 24576 bytes, each of a different size, so a missed or doubled
        // count shows in the total.
        for (int file = 0; file < shared; ++file)
            home.makeFile(QString("item/f0/shared%1").arg(file), 4096 * (file + 1));
        for (int folder = 1; folder < folders; ++folder) {
            home.makeFile(QString("item/f%1/own").arg(folder), 4096);
            for (int file = 0; file < shared; ++file)
                hardLink(home.at(QString("item/f0/shared%1").arg(file)),
                         home.at(QString("item/f%1/shared%2").arg(folder).arg(file)));
        }
        // Expected: item, every fN folder, each own file in f1 to f23, and each shared file just
        // once, whichever folder held its last link.
        qint64 expected = blocksOf(home.at("item"));
        for (int folder = 0; folder < folders; ++folder) {
            expected += blocksOf(home.at(QString("item/f%1").arg(folder)));
            if (folder > 0) expected += blocksOf(home.at(QString("item/f%1/own").arg(folder)));
        }
        for (int file = 0; file < shared; ++file) expected += blocksOf(home.at(QString("item/f0/shared%1").arg(file)));

        const SafeRemove::Result result = SafeRemove::removeItem(home.at("item"), home.path());

        EXPECT_TRUE(result.failures.empty()) << describe(result.failures);
        EXPECT_EQ(result.freedBytes, expected);
    }
}

TEST(SafeRemove, APartlyFailedRemovalCountsWhatWent)
{
    TempHome home;
    home.makeFile("item/theirs/kept", 9000);
    home.makeFile("item/mine", 5000);
    ASSERT_EQ(::chown(QFile::encodeName(home.at("item/theirs")).constData(), 65534, 65534), 0);
    setMode(home.at("item/theirs"), 0555);
    // mine's size is taken before the removal; it is all that is expected to leave the disk.
    const qint64 mine = blocksOf(home.at("item/mine"));

    SafeRemove::Result result;
    {
        PermissionChecksEnforced enforced;
        result = SafeRemove::removeItem(home.at("item"), home.path());
    }

    ASSERT_EQ(result.failures.size(), 1U) << describe(result.failures);
    // Only mine is counted: kept, theirs and item all stay, since item cannot go while theirs is
    // in it.
    EXPECT_EQ(result.freedBytes, mine);
    EXPECT_TRUE(existsNoFollow(home.at("item/theirs/kept")));
    // Write permission goes back to theirs only after the checks.
    setMode(home.at("item/theirs"), 0755);
}
