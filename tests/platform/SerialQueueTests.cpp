/*
 * Tests a serial work queue: ordered work on one named thread, the cutting of that thread's name,
 * timers run by deadline, read sources on a file descriptor, and deleting the queue from its own
 * work. Each test posts work from the test thread and reads the results only after a wait. That
 * wait is a promise given five seconds, or an empty sync call that returns once everything posted
 * before it has run. Results live in locals captured by reference.
 */
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

std::string currentThreadName()
{
    // Linux thread names hold at most 15 bytes plus the terminator, so 32 bytes fits any name.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

}  // namespace

TEST(SerialQueue, RunsWorkInOrderOnOneThreadNamedAfterTheLabel)
{
    SerialQueue queue("com.vessa.fswatcher");
    // The 19-byte label is cut to its first 15 bytes for the thread name.
    EXPECT_EQ(queue.threadName(), "com.vessa.fswat");
    std::vector<int> order;
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        queue.async([&, i] {
            order.push_back(i);
            names.push_back(currentThreadName());
        });
    }
    bool inline_ = false;
    // This sync waits behind the five async items, so order and names are complete once it
    // returns.
    ASSERT_TRUE(queue.sync([&] {
        // A sync call made from the queue itself runs at once instead of waiting for itself.
        queue.sync([&] { inline_ = queue.isCurrent(); });
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(names, std::vector<std::string>(5, "com.vessa.fswat"));
    EXPECT_TRUE(inline_);
    // The test thread is not the queue's thread.
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, LongLabelsAreCutWithoutSplittingACharacter)
{
    EXPECT_EQ(SerialQueue("short").threadName(), "short");
    // A label of exactly 15 bytes is kept whole.
    EXPECT_EQ(SerialQueue("fifteen-chars-x").threadName(), "fifteen-chars-x");
    // "é" takes two bytes and would straddle the 15-byte limit.
    EXPECT_EQ(SerialQueue(QString::fromUtf8("abcdefghijklmn\xc3\xa9z")).threadName(), "abcdefghijklmn");
}

TEST(SerialQueue, TimersFireByDeadlineAndCancelledOnesNever)
{
    SerialQueue queue("timers");
    std::vector<int> fired;
    std::promise<void> allFired;
    queue.async([&] {
        // Set from the busy queue and all due by the time it is free again, so only their
        // deadlines can decide the order, not the order they were set in.
        const auto base = std::chrono::steady_clock::now();
        const auto cancelled = queue.at(base, [&] { fired.push_back(-1); });
        for (int i = 0; i < 3; ++i) {
            // Deadlines are base+10ms, base+5ms and base+0ms for i = 0, 1 and 2, so firing by
            // deadline gives 2, 1, 0.
            queue.at(base + (2 - i) * 5ms, [&, i] {
                fired.push_back(i);
                if (fired.size() == 3) allFired.set_value();
            });
        }
        queue.cancelTimer(cancelled);
        // Keeps the queue busy until every deadline has passed.
        std::this_thread::sleep_until(base + 20ms);
    });
    ASSERT_EQ(allFired.get_future().wait_for(5s), std::future_status::ready);
    // Lets the last timer's work return before fired is read.
    queue.sync([] {});
    EXPECT_EQ(fired, (std::vector<int>{2, 1, 0}));
}

TEST(SerialQueue, ReadSourceRunsWhileReadableAndNeverAfterRemoval)
{
    int pipeFds[2];
    // The read end does not block, so a handler's read returns at once when the pipe is empty.
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
    SerialQueue queue("sources");
    int calls = 0;
    std::string received;
    std::promise<void> gotOne;
    std::promise<void> gotTwo;
    SerialQueue::SourceID id = 0;
    id = queue.addReadSource(pipeFds[0], [&] {
        char buffer[16];
        const auto n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) received.append(buffer, std::size_t(n));
        if (++calls == 1) gotOne.set_value();
        if (calls == 2) {
            // A handler may remove its own source.
            queue.removeSource(id);
            gotTwo.set_value();
        }
    });
    ASSERT_EQ(::write(pipeFds[1], "a", 1), 1);
    ASSERT_EQ(gotOne.get_future().wait_for(5s), std::future_status::ready);
    ASSERT_EQ(::write(pipeFds[1], "b", 1), 1);
    ASSERT_EQ(gotTwo.get_future().wait_for(5s), std::future_status::ready);
    ASSERT_EQ(::write(pipeFds[1], "c", 1), 1);
    // Two empty syncs give the queue turns in which a still-registered source would have read "c".
    queue.sync([] {});
    queue.sync([] {});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(received, "ab");
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(SerialQueue, DestroyedFromItsOwnWorkDropsWhatIsPending)
{
    // Heap-allocated so that its own work can delete it.
    auto* queue = new SerialQueue("self-destroy");
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watched = sentinel;
    bool pendingRan = false;
    std::promise<void> destroyed;
    std::promise<void> allQueued;
    auto queued = allQueued.get_future();
    queue->async([&] {
        // Holds the delete until the second item is queued, so it is pending when the queue dies.
        queued.wait();
        delete queue;  // must neither deadlock nor touch the queue afterwards
        destroyed.set_value();
    });
    // This item owns the only reference to sentinel, so watched expiring shows the item was
    // destroyed without running.
    queue->async([&pendingRan, sentinel = std::move(sentinel)] { pendingRan = true; });
    allQueued.set_value();
    ASSERT_EQ(destroyed.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(pendingRan);
    EXPECT_TRUE(watched.expired());
}
