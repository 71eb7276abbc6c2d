#include "platform/WorkPool.h"

#include "platform/DirectoryWalker.h"
#include "platform/FileIndexQuery.h"

#include "support/HeldWorkPool.h"
#include "support/PermissionChecksEnforced.h"
#include "support/TempHome.h"
#include "support/QuietFork.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa {
namespace {

// Splits a range in two pieces until it is small, the way a walk or a removal splits a tree;
// every piece joins the pieces it started.
void countRange(WorkPool& pool, int from, int to, std::atomic<int>& counted, std::atomic<int>& runs)
{
    ++runs;
    if (to - from <= 2) {
        counted += to - from;
        return;
    }
    const int middle = (from + to) / 2;
    auto left = WorkPiece::start(pool, [&, from, middle] { countRange(pool, from, middle, counted, runs); });
    countRange(pool, middle, to, counted, runs);
    left->join();
}

// How many ranges countRange visits, counted without any pool.
int rangesOf(int from, int to)
{
    if (to - from <= 2) return 1;
    const int middle = (from + to) / 2;
    return 1 + rangesOf(from, middle) + rangesOf(middle, to);
}

TEST(WorkPool, PiecesThatWaitForPiecesFinishOnAnyPoolSize)
{
    // One pool thread, or many: a piece nobody has begun is run by whoever waits for it, so no
    // wait depends on a free pool thread.
    for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        WorkPool pool(threads);
        std::atomic<int> counted = 0, runs = 0;
        countRange(pool, 0, 5000, counted, runs);
        EXPECT_EQ(counted, 5000);
        EXPECT_EQ(runs, rangesOf(0, 5000));  // each range once: a piece runs exactly once, wherever
    }
}

TEST(WorkPool, AChildMadeByForkWalksWithoutThePoolsThreads)
{
    // Mount tests walk in a forked child; the pool's threads, waiting for work, stayed behind.
    test::TempHome home;
    for (int i = 0; i < 30; ++i) home.makeFile(QStringLiteral("p%1/deep/build/f").arg(i), 4096);
    const std::optional<qint64> inParent = DirectoryWalker().allocatedSize(home.path());
    ASSERT_TRUE(inParent);
    ASSERT_GT(WorkPool::shared().threadCount(), 0U);

    const pid_t child = test::forkWhenPoolIsQuiet();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5);  // a walk that waits for the missing threads ends the child instead
        std::atomic<int> counted = 0, runs = 0;
        countRange(WorkPool::shared(), 0, 500, counted, runs);
        const FileIndexResult found = FileIndexQuery().search(
            home.path(), QStringLiteral("kMDItemFSName == 'build' && kMDItemContentType == 'public.folder'"));
        const bool right = DirectoryWalker().allocatedSize(home.path()) == inParent && counted == 500 &&
                           found.lines.size() == 30;
        ::_exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's walks gave other answers";
}

TEST(WorkPool, APieceRunsOnceAndIsDroppedOnlyBeforeItBegins)
{
    test::HeldWorkPool held;
    WorkPool& pool = held.pool;
    std::atomic<int> runs = 0;
    auto dropped = WorkPiece::start(pool, [&] { ++runs; });
    auto joined = WorkPiece::start(pool, [&] { ++runs; });
    EXPECT_FALSE(held.holder().drop());  // already running
    EXPECT_TRUE(dropped->drop());
    EXPECT_FALSE(dropped->runIfNotBegun());
    joined->join();  // run here: the pool thread is still held
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(joined->drop());
    held.release();
    held.holder().join();
    dropped->join();  // a dropped piece is over at once
    EXPECT_EQ(runs, 1);
}

TEST(WorkPool, JoinThrowsWhatTheWorkThrew)
{
    WorkPool pool(2);
    auto failing = WorkPiece::start(pool, [] { throw std::runtime_error("no room"); });
    try {
        failing->join();
        ADD_FAILURE() << "join did not throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no room");
    }
}

// A thread that narrowed its own rights hands work over with those rights, never with the
// pool thread's own (which, under root, would read and remove anything).
TEST(WorkPool, WorkActsWithTheRightsOfTheThreadThatHandedItOver)
{
    test::TempHome home;
    const QByteArray closed = QFile::encodeName(home.makeFile("closed", 10));
    ASSERT_EQ(::chown(closed.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(closed.constData(), 0600), 0);
    const auto opens = [&] {
        const int fd = ::open(closed.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    };
    const bool ownRights = opens();

    test::HeldWorkPool held;
    WorkPool& pool = held.pool;
    // Each piece is waited for until the pool thread has run it, never run by the waiter.
    std::latch narrowedRan(1), afterRan(1);
    std::atomic<bool> openedNarrowed = true, openedAfter = false;
    std::shared_ptr<WorkPiece> narrowed;
    {
        test::PermissionChecksEnforced enforced;
        narrowed = WorkPiece::start(pool, [&] {
            openedNarrowed = opens();
            narrowedRan.count_down();
        });
    }
    held.release();
    narrowedRan.wait();
    auto after = WorkPiece::start(pool, [&] {
        openedAfter = opens();
        afterRan.count_down();
    });
    afterRan.wait();
    narrowed->join();
    after->join();
    EXPECT_FALSE(openedNarrowed);
    // The pool thread has its own rights back for the next piece.
    EXPECT_EQ(openedAfter, ownRights);
}

}  // namespace
}  // namespace vessa
