/*
 * Tests DirectoryWalker by comparing its byte totals with the system du command, run on trees
 * built in a temporary home by TempHome. duBytes and allocated give the reference figures: du's
 * kilobyte total scaled to bytes, and lstat's own blocks of one entry. MixedTree is the shared
 * fixture; the tests run the walker with several thread counts and option sets against it. They
 * also check that a stopped walk, a path that is not a folder, an unreadable folder or a name that
 * is not UTF-8 gives either the exact du figure or no value, never a partial sum. walk() is
 * further checked for the record it keeps of hard-linked files.
 */
#include "platform/DirectoryWalker.h"

#include "support/TempHome.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa {
namespace {

using namespace std::chrono_literals;

// Runs du -sk and takes the first tab-separated field of its output, scaled from kilobytes to
// bytes; output "84\t/path" gives 86016. The EXPECTs only record a failure, and unparsable output
// makes toLongLong return 0.
qint64 duBytes(const QString& path)
{
    QProcess du;
    du.start("/usr/bin/du", {"-sk", path});
    EXPECT_TRUE(du.waitForFinished(30000));
    EXPECT_EQ(du.exitCode(), 0) << path.toStdString();
    return QString::fromUtf8(du.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0).toLongLong() * 1024;
}

// Bytes allocated to the entry itself, not its length. lstat does not follow a link, so a link
// gives its own blocks. st_blocks counts 512-byte units whatever the file system's block size, so
// 8 blocks give 4096.
qint64 allocated(const QString& path)
{
    struct stat status;
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    return static_cast<qint64>(status.st_blocks) * 512;
}

// Writes 3 bytes ending exactly at length and leaves a hole before them. The file's size is then
// length, while only the block holding the tail is allocated.
void makeSparseFile(const QString& path, qint64 length)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "end", 3, length - 3), 3);
    ::close(fd);
}

// A tree with what a home folder holds: nested and hidden entries, hard links, a sparse
// file, and links to folders and files inside and outside it.
struct MixedTree {
    // Owns the temporary home, so the whole tree lives as long as the fixture.
    test::TempHome home;
    QString root;
    QString outside;

    MixedTree()
    {
        root = home.makeFolder("tree");
        outside = home.makeFolder("outside");
        // Reachable from the tree only through links, so a walk that followed them would show
        // these 512 KiB in its total.
        home.makeFile("outside/big", 512 * 1024);
        home.makeFile("tree/a.txt", 10);
        home.makeFile("tree/sub/b.bin", 70000);
        home.makeFile("tree/sub/deeper/c.bin", 5000);
        home.makeFile("tree/.hidden", 9000);
        home.makeFile("tree/.cache/inside", 20000);
        home.makeFolder("tree/empty");
        home.makeFile("tree/sub/linked", 300000);
        // A second name inside the tree for sub/linked; du counts the shared blocks once.
        EXPECT_EQ(::link(QFile::encodeName(home.at("tree/sub/linked")).constData(),
                         QFile::encodeName(home.at("tree/second-name")).constData()),
                  0);
        makeSparseFile(home.at("tree/sparse"), 50 * 1024 * 1024);
        home.makeLink("tree/to-outside", outside);
        home.makeLink("tree/to-big", home.at("outside/big"));
        // Points back into the tree, so following it would count sub twice.
        home.makeLink("tree/to-sub", home.at("tree/sub"));
        // Points at nothing, so a walk must take the link's own blocks without reading a target.
        home.makeLink("tree/dangling", home.at("missing"));
    }
};

TEST(DirectoryWalker, CountsWhatDuCounts)
{
    MixedTree tree;
    // Each thread count, 0 included, must give du's figure exactly.
    for (unsigned threads : {1u, 4u, 0u}) {
        SCOPED_TRACE(threads);
        DirectoryWalker::Options options;
        options.threads = threads;
        const auto bytes = DirectoryWalker(options).allocatedSize(tree.root);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, duBytes(tree.root));
    }
}

TEST(DirectoryWalker, CountsHardLinksOnceSparseFilesByBlocksAndNoLinkTargets)
{
    MixedTree tree;
    const auto bytes = DirectoryWalker().allocatedSize(tree.root);
    ASSERT_TRUE(bytes.has_value());
    // The sparse file's 50 MB of length hold only a block or two.
    EXPECT_LT(*bytes, 2 * 1024 * 1024);
    // The hard-linked file holds at least its 300000 written bytes.
    const qint64 linkedOnce = allocated(tree.home.at("tree/sub/linked"));
    EXPECT_GE(linkedOnce, 300000);
    // Counting sub/linked under both of its names would reach at least du's total plus this file,
    // so the strict bound rules that out.
    EXPECT_LT(*bytes, duBytes(tree.root) + linkedOnce);
    // Bounds the total below what outside/big plus two copies of the linked file would reach, the
    // sum that following the outward links would add.
    EXPECT_LT(*bytes, allocated(tree.home.at("outside/big")) + linkedOnce * 2);
}

TEST(DirectoryWalker, ManyFoldersInParallelGiveTheSameTotal)
{
    test::TempHome home;
    // 24 × 5 = 120 files, each in its own folder, of 100 × (i + j + 1) bytes: from 100 up to 2800.
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 5; ++j) {
            home.makeFile(QString("wide/f%1/g%2/file").arg(i).arg(j), 100 * (i + j + 1));
        }
    }
    // "d/" repeated 40 times gives a chain 40 folders deep, so the test covers depth as well as
    // width.
    home.makeFile("wide/" + QString("d/").repeated(40) + "deep", 8000);
    const qint64 expected = duBytes(home.at("wide"));
    for (unsigned threads : {1u, 2u, 8u, 32u}) {
        SCOPED_TRACE(threads);
        DirectoryWalker::Options options;
        options.threads = threads;
        EXPECT_EQ(DirectoryWalker(options).allocatedSize(home.at("wide")), expected);
    }
}

TEST(DirectoryWalker, GivesNothingForWhatIsNotADirectory)
{
    MixedTree tree;
    // A file, a link to a folder, a dangling link, a missing path and an empty string: none is a
    // folder the walk may enter.
    const QString paths[] = {tree.home.at("tree/a.txt"), tree.home.at("tree/to-outside"), tree.home.at("tree/dangling"),
                             tree.home.at("nothing-here"), QString()};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(DirectoryWalker().allocatedSize(path), std::nullopt);
    }
}

// A path is measured by the bytes given: a name that is not valid text is measured as any other,
// a link by its own blocks, and nothing there gives no figure at all (never a size of 0).
TEST(DirectoryWalker, UsageMeasuresWhatThePathNamesAsDuDoes)
{
    MixedTree tree;
    const QByteArray home = QFile::encodeName(tree.home.at(""));
    // The folder is measured by du under a readable name, then given a name that is not UTF-8.
    const qint64 folderBytes = duBytes(tree.root);
    const QByteArray undecodable = home + "/a\xff";
    ASSERT_EQ(::rename(QFile::encodeName(tree.root).constData(), undecodable.constData()), 0);
    // The entry's own blocks, read through the raw bytes, since no QString names these paths.
    const auto ownBlocks = [](const QByteArray& path) {
        struct stat status;
        EXPECT_EQ(::lstat(path.constData(), &status), 0) << path.toStdString();
        return static_cast<qint64>(status.st_blocks) * 512;
    };

    // A folder gives its du total, while a file or link, dangling or not, gives only its own
    // blocks; missing paths and the empty path give nothing.
    const std::pair<QByteArray, std::optional<qint64>> cases[] = {
        {undecodable, folderBytes},
        {undecodable + "/sub/b.bin", ownBlocks(undecodable + "/sub/b.bin")},
        {undecodable + "/to-outside", ownBlocks(undecodable + "/to-outside")},
        {undecodable + "/dangling", ownBlocks(undecodable + "/dangling")},
        {home + "/outside", duBytes(tree.outside)},
        {home + "/missing", std::nullopt},
        {home + "/a\xfe", std::nullopt},
        {QByteArray(), std::nullopt},
    };
    for (const auto& [path, bytes] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(DirectoryWalker().usage(path), bytes);
    }
    // Guards against the folder figure being only one file's blocks.
    EXPECT_GT(folderBytes, ownBlocks(undecodable + "/sub/b.bin"));
}

TEST(DirectoryWalker, OptionsLeaveOutHiddenEntriesFoldersAndRepeatedLinks)
{
    test::TempHome home;
    home.makeFile("d/visible", 5000);
    home.makeFile("d/.hidden", 5000);
    home.makeFile("d/.folder/inner", 5000);
    EXPECT_EQ(
        ::link(QFile::encodeName(home.at("d/visible")).constData(), QFile::encodeName(home.at("d/again")).constData()),
        0);
    // Every file here has 5000 bytes, so each is taken to hold the same blocks as visible.
    const qint64 file = allocated(home.at("d/visible"));

    // Without hidden entries or folder sizes, and counting every link: visible and again give 2 ×
    // file.
    DirectoryWalker::Options filesOnly;
    filesOnly.includeHidden = false;
    filesOnly.countFolders = false;
    filesOnly.countEachInodeOnce = false;
    EXPECT_EQ(DirectoryWalker(filesOnly).allocatedSize(home.at("d")), 2 * file);

    // again is the same inode as visible, so counting each inode once leaves one file.
    filesOnly.countEachInodeOnce = true;
    EXPECT_EQ(DirectoryWalker(filesOnly).allocatedSize(home.at("d")), file);

    // Adding hidden entries brings in .hidden and .folder/inner (the folder is entered but not
    // itself counted): 3 × file.
    filesOnly.includeHidden = true;
    EXPECT_EQ(DirectoryWalker(filesOnly).allocatedSize(home.at("d")), 3 * file);
}

TEST(DirectoryWalker, StoppedWalkGivesNothingNeverAPartialSum)
{
    test::TempHome home;
    // 120 files spread over 20 folders, six to each, so the walk runs long enough to be stopped
    // midway.
    for (int i = 0; i < 120; ++i) home.makeFile(QString("t/%1/%2/f").arg(i % 20).arg(i), 4096);
    const auto full = DirectoryWalker().allocatedSize(home.at("t"));
    ASSERT_TRUE(full.has_value());

    std::stop_source stopped;
    // Stop is requested before the walk starts, so it must give nothing.
    stopped.request_stop();
    EXPECT_EQ(DirectoryWalker().allocatedSize(home.at("t"), stopped.get_token()), std::nullopt);

    // Stops at different points of the walk, counted in yields of the stopping thread.
    for (int yields : {0, 10, 100, 1000, 10000}) {
        std::stop_source source;
        std::thread stopper([&] {
            for (int i = 0; i < yields; ++i) std::this_thread::yield();
            source.request_stop();
        });
        const auto bytes = DirectoryWalker().allocatedSize(home.at("t"), source.get_token());
        stopper.join();
        if (bytes) {
            EXPECT_EQ(*bytes, *full);
        }
    }
}

TEST(DirectoryWalker, TellsEachHardLinkedFileOnceWithTheLinksItMetInside)
{
    test::TempHome home;
    home.makeFile("tree/twice", 40000);
    home.makeHardLink("tree/deep/er/twice-again", "tree/twice");
    home.makeFile("tree/shared", 20000);
    home.makeHardLink("outside/shared", "tree/shared");
    home.makeHardLink("outside/shared-too", "tree/shared");
    home.makeFile("tree/plain", 30000);
    struct stat twice;
    struct stat shared;
    ASSERT_EQ(::lstat(QFile::encodeName(home.at("tree/twice")).constData(), &twice), 0);
    ASSERT_EQ(::lstat(QFile::encodeName(home.at("tree/shared")).constData(), &shared), 0);
    // twice has two links, both inside the tree; shared has three, only one inside. plain has a
    // single link and must not appear.
    const std::vector<LinkedFile> expected = [&] {
        std::vector<LinkedFile> files{
            {twice.st_dev, twice.st_ino, allocated(home.at("tree/twice")), 2, 2},
            {shared.st_dev, shared.st_ino, allocated(home.at("tree/shared")), 3, 1},
        };
        // Sorted so the comparison does not depend on the order files() gives.
        std::sort(files.begin(), files.end());
        return files;
    }();

    for (unsigned threads : {1u, 4u, 0u}) {
        SCOPED_TRACE(threads);
        DirectoryWalker::Options options;
        options.threads = threads;
        const auto walked = DirectoryWalker(options).walk(QFile::encodeName(home.at("tree")));
        ASSERT_TRUE(walked.has_value());
        // du also counts each inode once, so the shared files' blocks appear once in this total.
        EXPECT_EQ(walked->bytes, duBytes(home.at("tree")));
        const auto files = walked->linkedFiles.files();
        EXPECT_EQ(std::vector<LinkedFile>(files.begin(), files.end()), expected);
    }
    // A walk that counts every link keeps no record of them.
    DirectoryWalker::Options everyLink;
    everyLink.countEachInodeOnce = false;
    EXPECT_TRUE(DirectoryWalker(everyLink).walk(QFile::encodeName(home.at("tree")))->linkedFiles.isEmpty());
}

TEST(DirectoryWalker, PassesOverUnreadableFolders)
{
    test::TempHome home;
    home.makeFile("d/open/file", 5000);
    home.makeFile("d/closed/file", 5000);
    // The home and the folders on the path need search rights so that the unprivileged user can
    // reach d/open/file.
    for (const char* folder : {"", "d", "d/open"}) ::chmod(QFile::encodeName(home.at(folder)).constData(), 0755);
    ::chmod(QFile::encodeName(home.at("d/open/file")).constData(), 0644);
    ::chmod(QFile::encodeName(home.at("d/closed")).constData(), 0);
    // closed is counted by its own blocks, but its file, which cannot be listed, is not.
    const qint64 expected = allocated(home.at("d")) + allocated(home.at("d/open")) + allocated(home.at("d/open/file")) +
                            allocated(home.at("d/closed"));

    // Root reads every folder: walk on one thread as an unprivileged file-system user.
    std::optional<qint64> bytes;
    // setfsuid changes only the calling thread's file-system user on Linux, so the change is kept
    // to this thread, and one walker thread keeps the walk on it.
    std::thread unprivileged([&] {
        const bool root = ::geteuid() == 0;
        if (root) ::setfsuid(65534);
        DirectoryWalker::Options options;
        options.threads = 1;
        bytes = DirectoryWalker(options).allocatedSize(home.at("d"));
        if (root) ::setfsuid(0);
    });
    unprivileged.join();
    ::chmod(QFile::encodeName(home.at("d/closed")).constData(), 0755);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, expected);
}

}  // namespace
}  // namespace vessa
