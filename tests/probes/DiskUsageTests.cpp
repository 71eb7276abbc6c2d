/*
 * Checks how sizes on disk are measured: parsing du's output, measuring non-folders in process
 * from their own blocks, walking folders, falling back to du through a command runner, and the
 * sizers and calculators built on these. Expected values come from lstat's block count or from
 * running the real du, while fake and cancelling runners record or cut short each du start.
 * Missing paths, links, cancellation and access times are checked through each entry point.
 */
#include "probes/DiskUsage.h"

#include "probes/BoundedSizeCalculator.h"
#include "probes/DirectoryStoragePathSizer.h"
#include "probes/DiskSizeCalculator.h"
#include "support/FakeCommandRunner.h"
#include "support/OtherFileSystem.h"
#include "support/TempHome.h"

#include <QFile>
#include <QDir>
#include <QProcess>

#include <functional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace vessa {
namespace {

using test::FakeCommandRunner;

// Both the fake runner's keyed answers and realDuBytes use this path for du.
const QString du = QStringLiteral("/usr/bin/du");

// Blocks the path itself holds, from lstat so a link is not followed; st_blocks counts 512-byte
// units, so 8 blocks give 4096 bytes.
qint64 allocated(const QString& path)
{
    struct stat status;
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    return static_cast<qint64>(status.st_blocks) * 512;
}

// The first token of the first non-empty line is read as kibibytes and multiplied by 1024:
// "12\t/p" gives 12288. Anything but an optionally signed run of ASCII digits gives 0, as does a
// line of spaces before the figure. The product must fit in qint64: 9007199254740991 times 1024
// fits, while 9007199254740992 times 1024 is 2^63, one past the largest value, and gives 0.
TEST(DuOutput, ParsesFirstTokenAsKibibytes)
{
    struct Case {
        const char* name;
        QString output;
        qint64 bytes;
    };
    const Case cases[] = {
        {"tab and path", "12\t/p\n", 12288},
        {"spaces around, path with a space", "  7   /a b\n", 7168},
        {"letter", "x\t/p\n", 0},
        {"digits then letters", "12k\t/p\n", 0},
        {"empty", "", 0},
        {"leading empty lines", "\n\n5\t/p\n", 5120},
        {"carriage return lines", "\r\n9 /p\r\n", 9216},
        {"line separator ends the line", QString::fromUtf8("3\u20284\t/p"), 3072},
        {"blank first line has no token", "   \n12\t/p\n", 0},
        {"only the first line counts", "1\t/a\n2\t/b\n", 1024},
        {"no-break space separates", QString::fromUtf8("6\u00a0/p"), 6144},
        {"plus sign", "+3\t/p", 3072},
        {"minus sign", "-2\t/p", -2048},
        {"sign alone", "+\t/p", 0},
        {"other digits", QString::fromUtf8("\u0663\t/p"), 0},
        {"too large for 64 bits", "99999999999999999999\t/p", 0},
        {"too large once multiplied", "9007199254740992\t/p", 0},
        {"largest that fits", "9007199254740991\t/p", 9007199254740991LL * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DiskUsage::parseDuOutput(c.output), c.bytes);
    }
}

// A missing path and a dangling link measure 0 through every sizer, the fast walk gives nothing,
// and the runner's empty call list shows du was never started.
TEST(DiskUsage, NothingAtThePathMeasuresZeroAndStartsNothing)
{
    test::TempHome home;
    const QString missing = home.at("missing");
    const QString dangling = home.makeLink("dangling", home.at("gone"));
    auto runner = std::make_shared<FakeCommandRunner>();
    for (const auto& path : {missing, dangling}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(DiskUsage::sizeOnDisk(path), 0);
        EXPECT_EQ(DiskSizeCalculator().size(path, true), 0);
        EXPECT_EQ(DiskSizeCalculator().linkAwareSize(path), 0);
        BoundedSizeCalculator bounded(std::make_shared<DiskSizeCalculator>(),
                                      std::make_shared<SizingConcurrencyLimiter>());
        EXPECT_EQ(bounded.size(path, false), 0);
        EXPECT_EQ(DirectoryStoragePathSizer(runner).size(path), 0);
        EXPECT_EQ(DiskUsage::fastDirectoryAllocatedSize(path), std::nullopt);
    }
    EXPECT_TRUE(runner->calls().empty());
}

// Runs the real du with -sB1 for one total in bytes, "--" keeping a leading dash from being read
// as an option, and keeps the text before the first tab.
qint64 realDuBytes(const QString& path)
{
    QProcess process;
    process.start(du, {"-sB1", "--", path});
    EXPECT_TRUE(process.waitForFinished(30000)) << path.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0).toLongLong();
}

// Whatever is not a folder is measured in process, as du counts it, and a link is never
// followed, whatever the caller prefers.
TEST(DiskUsage, AnythingButAFolderIsItsOwnBlocksAsDuCountsThemWithoutStartingDu)
{
    test::TempHome home;
    // Resized to 1 MiB without writing, so its allocated blocks can fall short of its length.
    const QString sparse = home.at("sparse");
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(1 << 20));
    }
    home.makeFile("target/big", 100000);
    const QString unreadable = home.makeFile("unreadable", 9000);
    // Mode 0 checks that measuring needs no permission to read the file.
    ASSERT_EQ(::chmod(QFile::encodeName(unreadable).constData(), 0), 0);
    const QString fifo = home.at("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString paths[] = {
        home.makeFile("small", 100),
        home.makeFile("larger", 70000),
        home.makeFile("empty", 0),
        sparse,
        unreadable,
        fifo,
        home.makeLink("folder-link", home.at("target")),
        home.makeLink("file-link", home.at("target/big")),
        // A target too long to be kept in the link's inode takes a block of its own.
        home.makeLink("long-link", home.at("target/" + QString("./").repeated(100) + "big")),
    };
    // Each non-folder must give nothing from the fast folder walk and the same byte count from
    // lstat, from each in-process sizer and from the real du, whichever link preference the
    // calculator is given.
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(DiskUsage::fastDirectoryAllocatedSize(path), std::nullopt);
        EXPECT_EQ(DiskUsage::nonFolderAllocatedSize(path), allocated(path));
        EXPECT_EQ(DiskUsage::sizeOnDisk(path), allocated(path));
        EXPECT_EQ(DiskUsage::sizeOnDisk(path), realDuBytes(path));
        EXPECT_EQ(DiskSizeCalculator().size(path, true), allocated(path));
        EXPECT_EQ(DiskSizeCalculator().size(path, false), allocated(path));
        EXPECT_EQ(DiskSizeCalculator().linkAwareSize(path), allocated(path));
    }
    // A folder and a missing path are both declined.
    EXPECT_EQ(DiskUsage::nonFolderAllocatedSize(home.at("target")), std::nullopt);
    EXPECT_EQ(DiskUsage::nonFolderAllocatedSize(home.at("missing")), std::nullopt);
}

// Only du's output counts: a failure status with a readable total still gives 3072 bytes, a launch
// failure's empty output gives 0, and each case starts du exactly once with "-sk" and the path.
TEST(DiskUsage, DuStatusIsNotReadAndUnusableOutputGivesZero)
{
    const QString path = QStringLiteral("/srv/data");
    struct Case {
        const char* name;
        CommandResult answer;
        qint64 bytes;
    };
    const Case cases[] = {
        {"failure status with a total", {1, "3\t" + path + "\n"}, 3072},
        {"letters", {0, "x\t" + path + "\n"}, 0},
        {"digits then letters", {0, "12k\t" + path + "\n"}, 0},
        {"launch failure", {-1, ""}, 0},
        {"zero", {0, "0\t" + path + "\n"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCommandRunner runner;
        runner.answer(du, {"-sk", path}, c.answer);
        EXPECT_EQ(DiskUsage::duSize(path, {}, runner), c.bytes);
        EXPECT_EQ(runner.calls().size(), 1u);
    }
}

// A folder holding an 8192-byte file takes more than one block, so the fast walk answers with the
// folder's own blocks plus the file's, and sizeOnDisk returns that same figure.
TEST(DiskUsage, DirectoryAboveOneBlockIsMeasuredByTheWalkAlone)
{
    test::TempHome home;
    const QString folder = home.makeFolder("folder");
    home.makeFile("folder/content", 8192);
    const auto walked = DiskUsage::fastDirectoryAllocatedSize(folder);
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(*walked, allocated(folder) + allocated(home.at("folder/content")));
    EXPECT_EQ(DiskUsage::sizeOnDisk(folder), *walked);
}

// A folder of one block or less is still measured by the walk, as du would count it.
TEST(DiskUsage, DirectoryOfOneBlockOrLessIsMeasuredInProcess)
{
    test::TempHome home;
    const QString empty = home.makeFolder("empty");
    const QString emptyFile = home.makeFolder("with-empty-file");
    home.makeFile("with-empty-file/file", 0);
    for (const QString& folder : {empty, emptyFile}) {
        SCOPED_TRACE(folder.toStdString());
        // The premise of the case: at or under 4096 bytes the fast walk gives nothing, leaving
        // folderWalkSize to answer.
        ASSERT_LE(allocated(folder), 4096);
        EXPECT_EQ(DiskUsage::fastDirectoryAllocatedSize(folder), std::nullopt);
        EXPECT_EQ(DiskUsage::folderWalkSize(folder), allocated(folder));
        EXPECT_EQ(DiskUsage::sizeOnDisk(folder), allocated(folder));
        EXPECT_EQ(DiskUsage::sizeOnDisk(folder), realDuBytes(folder));
    }
}

// du opens folders without O_NOATIME: measuring a nearly empty folder through any of the
// chain's doors must leave its access time, which the unopened-downloads rule reads.
TEST(DiskUsage, MeasuringANearlyEmptyFolderLeavesItsAccessTime)
{
    test::TempHome home;
    const QString probe = home.makeFolder("probe");
    const auto setOldAccessTime = [](const QString& path) {
        // Only the access time is set; UTIME_OMIT leaves the modification time as it is.
        const timespec times[2] = {{1'577'836'800, 0}, {0, UTIME_OMIT}};  // 2020-01-01
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    const auto accessSeconds = [](const QString& path) {
        struct stat status;
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        return status.st_atim.tv_sec;
    };
    // A file system that records no reads cannot tell.
    setOldAccessTime(probe);
    // Listing the probe reads it; if the old time survives, reads are not recorded and nothing
    // below could be told apart.
    QDir(probe).entryList();
    if (accessSeconds(probe) == 1'577'836'800) GTEST_SKIP() << "the file system does not record access times";

    const QString empty = home.makeFolder("Downloads");
    const QString hiddenOnly = home.makeFolder("Music");
    home.makeFile("Music/.directory", 0);
    const QString emptyFile = home.makeFolder("Videos");
    home.makeFile("Videos/file", 0);
    struct Door {
        const char* name;
        std::function<void(const QString&)> measure;
    };
    // Each entry point is tried on an empty folder, one holding only a hidden empty file, and one
    // holding an empty visible file.
    const Door doors[] = {
        {"the full chain", [](const QString& path) { DiskUsage::sizeOnDisk(path); }},
        {"the scan's calculator", [](const QString& path) { DiskSizeCalculator().size(path, true); }},
        {"the resource values", [](const QString& path) { DiskUsage::allocatedSize(path); }},
        {"the storage sizer", [&home](const QString& path) { DirectoryStoragePathSizer(home.path()).size(path); }},
    };
    for (const Door& door : doors) {
        for (const QString& folder : {empty, hiddenOnly, emptyFile}) {
            SCOPED_TRACE(std::string(door.name) + " " + folder.toStdString());
            setOldAccessTime(folder);
            door.measure(folder);
            // Any open that updated the access time would move it off the old value.
            EXPECT_EQ(accessSeconds(folder), 1'577'836'800);
        }
    }
}

TEST(DiskUsage, LinkToAFolderIsMeasuredAsTheLink)
{
    test::TempHome home;
    home.makeFile("target/big", 100000);
    const QString link = home.makeLink("link", home.at("target"));
    EXPECT_EQ(DiskUsage::fastDirectoryAllocatedSize(link), std::nullopt);
    // The link's own blocks, matching du, which does not follow it.
    EXPECT_EQ(DiskUsage::sizeOnDisk(link), allocated(link));
    EXPECT_EQ(DiskUsage::sizeOnDisk(link), realDuBytes(link));
}

// Hidden entries only: the whole folder, measured in process as du counts it, links unfollowed.
TEST(DiskUsage, AllocatedSizeOfHiddenOnlyFolderIsTheWholeFolderWithoutFollowingLinks)
{
    test::TempHome home;
    const QString folder = home.makeFolder("hidden-only");
    home.makeFile("hidden-only/.secret", 50000);
    home.makeFile("outside/big", 300000);
    home.makeLink("hidden-only/.link", home.at("outside"));
    // The enumerated walk skips hidden entries and finds 0 bytes; allocatedSize then measures the
    // whole folder, and staying under the outside file's blocks shows the hidden link was not
    // followed.
    EXPECT_EQ(DiskUsage::enumeratedAllocatedSize(folder), 0);
    EXPECT_EQ(DiskUsage::allocatedSize(folder), realDuBytes(folder));
    EXPECT_LT(*DiskUsage::allocatedSize(folder), allocated(home.at("outside/big")));
}

TEST(DiskUsage, EnumeratedWalkCountsVisibleFilesOnly)
{
    test::TempHome home;
    const QString folder = home.makeFolder("app");
    home.makeFile("app/a", 5000);
    home.makeFile("app/sub/b", 7000);
    home.makeFile("app/.hidden/c", 9000);
    // Only visible files count: .hidden/c is left out, and so are the folders' own blocks.
    const qint64 files = allocated(home.at("app/a")) + allocated(home.at("app/sub/b"));
    EXPECT_EQ(DiskUsage::enumeratedAllocatedSize(folder), files);
    EXPECT_EQ(DiskUsage::allocatedSize(folder), files);
    EXPECT_EQ(DiskUsage::allocatedSize(home.at("app/a")), allocated(home.at("app/a")));
    // A missing path gives a present 0 rather than nothing.
    EXPECT_EQ(DiskUsage::allocatedSize(home.at("missing")), 0);
}

TEST(DiskUsage, CancelledMeasurementGivesZeroAndStartsNothing)
{
    test::TempHome home;
    const QString folder = home.makeFolder("folder");
    home.makeFile("folder/content", 50000);
    std::stop_source source;
    // Stop is requested before any call, so every entry point must give 0 or nothing, even for a
    // plain file lstat alone could measure.
    source.request_stop();
    const QString empty = home.makeFolder("empty");
    EXPECT_EQ(DiskUsage::sizeOnDisk(home.at("folder/content"), source.get_token()), 0);
    EXPECT_EQ(DiskUsage::fastDirectoryAllocatedSize(folder, source.get_token()), std::nullopt);
    EXPECT_EQ(DiskUsage::folderWalkSize(empty, source.get_token()), std::nullopt);
    EXPECT_EQ(DiskUsage::enumeratedAllocatedSize(folder, source.get_token()), std::nullopt);
    EXPECT_EQ(DiskUsage::allocatedSize(folder, source.get_token()), std::nullopt);
    EXPECT_EQ(DiskUsage::allocatedSize(empty, source.get_token()), std::nullopt);
    EXPECT_EQ(DiskUsage::sizeOnDisk(folder, source.get_token()), 0);
    EXPECT_EQ(DiskUsage::sizeOnDisk(empty, source.get_token()), 0);
    EXPECT_EQ(DiskSizeCalculator().size(folder, false, source.get_token()), 0);
}

// A sizing cancelled while du runs: the killed du prints nothing, and nothing behind it may
// turn the cancelled measurement into a size.
class CancellingRunner final : public CommandRunning {
public:
    explicit CancellingRunner(std::stop_source& source) : source_(source) {}
    // Requests stop as a cancelled du would see it, and reports exit status 128 + 9, a process
    // ended by signal 9, with no output.
    CommandResult run(const QString&, const QStringList&, std::chrono::milliseconds, std::stop_token) const override
    {
        source_.request_stop();
        return {128 + 9, QString()};
    }

private:
    // Held by reference, so the stop source must outlive the runner.
    std::stop_source& source_;
};

TEST(DiskUsage, CancelledWhileDuRunsGivesZero)
{
    test::TempHome home;
    // The walk cannot open a file: the storage sizer asks du.
    const QString file = home.makeFile("file", 5000);
    std::stop_source source;
    auto runner = std::make_shared<CancellingRunner>(source);
    // A 0 with stop requested shows du was asked and its cancelled answer was not turned into a
    // size.
    EXPECT_EQ(DirectoryStoragePathSizer(runner).size(file, source.get_token()), 0);
    EXPECT_TRUE(source.stop_requested());
}

TEST(DiskUsage, PathThatLooksLikeAnOptionIsPassedAfterDoubleDash)
{
    FakeCommandRunner runner;
    // "--" goes before a path that starts with a dash, unlike the plain "-sk" and path above; 2
    // KiB gives 2048.
    runner.answer(du, {"-sk", "--", "-rf"}, {0, "2\t-rf\n"});
    EXPECT_EQ(DiskUsage::duSize("-rf", {}, runner), 2048);
}

TEST(DiskUsage, MeasuresARealTreeLikeDu)
{
    test::TempHome home;
    home.makeFile("tree/a", 12345);
    home.makeFile("tree/.b/c", 70000);
    // A link back to the home inside the tree: following it would count the tree again, so
    // matching du's total shows links are not followed.
    home.makeLink("tree/link", home.path());
    EXPECT_EQ(DiskUsage::sizeOnDisk(home.at("tree")), DiskUsage::duSize(home.at("tree")));
    EXPECT_EQ(DiskUsage::sizeOnDisk(home.at("tree/a")), allocated(home.at("tree/a")));
}

// A folder given as a link is measured where it points when that lies on the home's file
// system, and counts as absent otherwise; links below it are never followed.
TEST(DirectoryStoragePathSizer, ALinkedFolderOnTheHomesFileSystemIsMeasuredWhereItPoints)
{
    test::TempHome home;
    const QString target = home.makeFolder("data/pics");
    home.makeFile("data/pics/photo", 50000);
    home.makeLink("data/pics/elsewhere", home.path());
    const QString linked = home.makeLink("Pictures", target);
    const QString dangling = home.makeLink("Music", home.at("gone"));
    auto runner = std::make_shared<FakeCommandRunner>();
    const DirectoryStoragePathSizer sizer(home.path(), runner);
    EXPECT_EQ(sizer.size(linked), sizer.size(target));
    EXPECT_GE(sizer.size(linked), allocated(home.at("data/pics/photo")));
    // The upper bound leaves room for folder blocks but not for the home that the inner link
    // points to, so that link is not followed.
    EXPECT_LT(sizer.size(linked), allocated(home.at("data/pics/photo")) + 2 * 65536);
    EXPECT_EQ(sizer.size(dangling), 0);

    const auto other = test::folderOnAnotherFileSystem(home.path());
    // Without a second file system the cross-file-system case cannot be set up.
    if (!other) GTEST_SKIP() << "no second file system at /dev/shm";
    QFile big(other->path() + "/big");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(200000, 'x'));
    big.close();
    // The linked folder on another file system counts as absent despite its 200000-byte file, and
    // no du is started for it.
    EXPECT_EQ(sizer.size(home.makeLink("Movies", other->path())), 0);
    EXPECT_TRUE(runner->calls().empty());
}

// Folders, however little they hold, are walked; du only gets what the walk cannot open.
TEST(DirectoryStoragePathSizer, WalksFoldersThenAsksDuAndNeverWalksFurther)
{
    test::TempHome home;
    const QString full = home.makeFolder("full");
    home.makeFile("full/content", 50000);
    const QString empty = home.makeFolder("empty");
    const QString file = home.makeFile("file", 10);
    auto runner = std::make_shared<FakeCommandRunner>();
    // The fake du answers the file with text that cannot be parsed.
    runner->answer(du, {"-sk", file}, {0, "garbage\n"});
    const DirectoryStoragePathSizer sizer(runner);

    EXPECT_EQ(sizer.size(full), allocated(full) + allocated(home.at("full/content")));
    EXPECT_EQ(sizer.size(empty), allocated(empty));
    EXPECT_TRUE(runner->calls().empty());
    // du could not measure it, and no walk follows.
    EXPECT_EQ(sizer.size(file), 0);
    // Exactly one du call, for the file only, with plain "-sk" and its path.
    ASSERT_EQ(runner->calls().size(), 1u);
    EXPECT_EQ(runner->calls()[0].arguments, QStringList({"-sk", file}));

    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(sizer.size(full, source.get_token()), 0);
    EXPECT_EQ(sizer.size(empty, source.get_token()), 0);
    // Cancelled sizes are 0 for both folders and add no du call.
    EXPECT_EQ(runner->calls().size(), 1u);
}

}  // namespace
}  // namespace vessa
