/*
 * Checks that the readers of the user's tree, namely the size walker, the folder listing and the
 * file index search, leave access times alone, handle names that are not UTF-8, and do not cross
 * into bind mounts. Each case lays out a fake home with TempHome, runs one reader and inspects the
 * tree or the reader's answer afterwards. The mount cases fork a child that unshares its mount
 * namespace, makes every mount private and binds folders, so the mounts never reach the test
 * process. The child answers through its exit code: 0 passes, 10 means the mounts could not be
 * made and the parent skips, and any other code names the check that failed.
 */
#include "platform/DirectoryWalker.h"
#include "platform/FileIndexQuery.h"
#include "platform/FolderListing.h"
#include "platform/Locations.h"

#include "support/TempHome.h"
#include "support/QuietFork.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vessa {
namespace {

using test::TempHome;

constexpr time_t dayInSeconds = 86400;

// Sets only the access time of path; UTIME_OMIT in the second slot keeps the modification time,
// and AT_SYMLINK_NOFOLLOW sets a link's own time rather than its target's.
void setAccessTime(const QString& path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Reads whole seconds only, matching the whole seconds that setAccessTime writes, so equality is
// exact; lstat reads a link itself, not what it points to.
time_t accessTime(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_atim.tv_sec;
}

// Reading the user's tree must leave their access dates alone: "not opened for 90 days" and the
// last use of applications are read from them.
TEST(ReadOnlyWalks, LeaveTheAccessTimeOfWhatTheyReadAlone)
{
    struct Case {
        const char* name;
        std::function<void(const QString& top)> read;
    };
    // One case per reader; each gets the top of the same tree, and its answer is discarded because
    // only its side effects on the tree are checked.
    const Case cases[] = {
        {"directory walker", [](const QString& top) { (void)DirectoryWalker().allocatedSize(top); }},
        {"folder listing", [](const QString& top) { (void)FolderListing::list(top, true); }},
        {"file index",
         [](const QString& top) {
             (void)FileIndexQuery().search(top, QStringLiteral("kMDItemFSName == 'build'"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        home.makeFile("Downloads/OldProject/src/main.c", 100);
        home.makeFolder("Downloads/OldProject/build");
        // One hundred days back, well past the ninety days the test's comment names. A reader that
        // opened a folder would move its access time towards now, which the check below would
        // catch.
        const time_t longAgo = ::time(nullptr) - 100 * dayInSeconds;
        const QString folders[] = {home.at("Downloads/OldProject"), home.at("Downloads/OldProject/src"),
                                   home.at("Downloads/OldProject/build")};
        // Only the three folders get the old date and only they are checked, since each reader
        // passes through all of them.
        for (const QString& folder : folders) setAccessTime(folder, longAgo);

        c.read(home.at("Downloads/OldProject"));

        for (const QString& folder : folders) EXPECT_EQ(accessTime(folder), longAgo) << folder.toStdString();
    }
}

TEST(ReadOnlyWalks, NamesThatAreNotUtf8AreCountedButNeverListed)
{
    TempHome home;
    // The name ends in the byte 0xff, which can never appear in valid UTF-8, so the path is kept
    // as raw bytes and the file is made with open rather than through text.
    const QByteArray odd = QFile::encodeName(home.at("a")) + "/x\xff";
    home.makeFolder("a");
    home.makeFile("a/plain.txt", 10);
    QFile file(QFile::decodeName(odd));
    const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 36864 bytes are written so the file takes real blocks, and the size check below can see that
    // it was counted.
    const std::string block(36864, 'x');
    ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    ::close(fd);

    // The walker works on bytes: the file counts in its folder's size, as du counts it.
    const auto size = DirectoryWalker().allocatedSize(home.at("a"));
    ASSERT_TRUE(size.has_value());
    EXPECT_GE(*size, 36864);
    // A listing cannot name it again from text, so it leaves it out rather than name a sibling.
    const auto entries = FolderListing::list(home.at("a"), true);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1U);
    EXPECT_EQ(entries->front().name, QStringLiteral("plain.txt"));
    ::unlink(odd.constData());
}

TEST(ReadOnlyWalks, TheWalkerCountsNothingBelowABindMount)
{
    TempHome home;
    home.makeFile("out/big.bin", 1 << 20);
    home.makeFile("walked/own.txt", 10);
    home.makeFolder("walked/mnt");
    // The size of walked before anything is mounted, with -1 standing for a failed walk so that a
    // failure cannot pass the comparison in the child.
    const qint64 before = DirectoryWalker().allocatedSize(home.at("walked")).value_or(-1);

    const pid_t child = test::forkWhenPoolIsQuiet();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // unshare gives the child its own mount table, and remounting / as recursive and private
        // keeps the bind mount from spreading back to the parent; any failed step exits with 10.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(QFile::encodeName(home.at("out")).constData(), QFile::encodeName(home.at("walked/mnt")).constData(),
                    nullptr, MS_BIND, nullptr) != 0)
            ::_exit(10);
        // walked/mnt now shows out's one-megabyte file; if the walker counted it, during would
        // exceed before by far more than the 4096 allowed for the mount point's own blocks.
        const qint64 during = DirectoryWalker().allocatedSize(home.at("walked")).value_or(-1);
        // The mount point itself belongs to what is mounted there: at most its own blocks go.
        ::_exit(during >= 0 && during <= before && before - during <= 4096 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "mounting needs privileges this run lacks (unshare -m as root)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the bind-mounted megabyte was counted";
}

TEST(ReadOnlyWalks, ABindMountedFolderInTheHomeFolderIsNeitherListedNorEntered)
{
    // The same rule as deletion's: nothing with a mount on the way from the home folder is
    // offered, as nothing there could be deleted.
    TempHome root;
    // out holds a node_modules folder and a pip folder; three folders under home are about to
    // become bind mounts of out, so each of them would show out's contents if mounts were
    // followed.
    const QString home = root.makeFolder("home");
    root.makeFolder("out/app/node_modules/left");
    root.makeFolder("out/pip/wheels");
    root.makeFolder("home/own/node_modules");
    root.makeFolder("home/projects/mnt");
    root.makeFolder("home/.cache");
    root.makeFolder("home/Downloads/mnt");

    const pid_t child = test::forkWhenPoolIsQuiet();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto bind = [&](const QString& from, const QString& to) {
            return ::mount(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), nullptr, MS_BIND,
                           nullptr) == 0;
        };
        // Binding out at projects/mnt, .cache and Downloads/mnt; any failure exits with 10, which
        // the parent reads as missing privileges and skips.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !bind(root.at("out"), home + "/projects/mnt") || !bind(root.at("out"), home + "/.cache") ||
            !bind(root.at("out"), home + "/Downloads/mnt"))
            ::_exit(10);
        FileIndexQuery index;
        const FileIndexResult found = index.search(
            home, "kMDItemFSName == 'node_modules' && kMDItemContentType == 'public.folder'", QDateTime::currentDateTimeUtc());
        // Only own/node_modules is real; the one reachable as projects/mnt/app/node_modules comes
        // from out through the mount and must not be found.
        if (found.lines != QStringList{home + "/own/node_modules"}) ::_exit(1);
        const auto listing = FolderListing::list(home + "/Downloads", true);
        // Downloads holds nothing but the mount point mnt, so the listing must succeed and come
        // back empty.
        if (!listing || !listing->empty()) ::_exit(2);
        const Locations locations(HomePlaces::at(home), {});
        // .cache/pip exists only through the bind mount of out, so the only place expected is the
        // plain Library/Caches/pip path under home.
        if (locations.folders("Library/Caches/pip") != QStringList{home + "/Library/Caches/pip"}) ::_exit(3);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "mounting needs privileges this run lacks (unshare -m as root)";
    EXPECT_NE(WEXITSTATUS(status), 1) << "node_modules inside the bind mount was found";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the bind-mounted folder was listed";
    EXPECT_NE(WEXITSTATUS(status), 3) << "a place below a bind mount was given";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vessa
