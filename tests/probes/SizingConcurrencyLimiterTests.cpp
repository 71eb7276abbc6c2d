/*
 * Checks that BoundedSizeCalculator passes measurements to the wrapped calculator only while it
 * holds a unit of the shared SizingConcurrencyLimiter. GatedCalculator blocks each caller inside
 * measure until letGo releases it, and records the peak number inside at once. A test can
 * therefore fill the limit, watch the remaining callers queue in the limiter through waiting(),
 * release them, and check that the peak never passed the limit.
 */
#include "probes/BoundedSizeCalculator.h"
#include "probes/SizingConcurrencyLimiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vessa {
namespace {

using namespace std::chrono_literals;

// A measurement that holds its caller until the test lets it go.
class GatedCalculator final : public SizeCalculating {
public:
    // Both entry points go through measure, so the limit covers size and linkAwareSize alike.
    qint64 size(const FileUrl&, bool, std::stop_token = {}) const override { return measure(); }
    qint64 linkAwareSize(const FileUrl&, std::stop_token = {}) const override { return measure(); }

    bool waitUntilInside(int count) const
    {
        std::unique_lock lock(mutex_);
        // Returns false after 5 seconds rather than hanging a failing test.
        return changed_.wait_for(lock, 5s, [&] { return inside_ == count; });
    }
    int inside() const
    {
        std::lock_guard lock(mutex_);
        return inside_;
    }
    int mostAtOnce() const
    {
        std::lock_guard lock(mutex_);
        return most_;
    }
    void letGo(int count)
    {
        std::lock_guard lock(mutex_);
        released_ += count;
        changed_.notify_all();
    }

private:
    qint64 measure() const
    {
        std::unique_lock lock(mutex_);
        ++inside_;
        most_ = std::max(most_, inside_);
        changed_.notify_all();
        // released_ banks permits: each waiting caller consumes one, and letGo can hand them out
        // before or after callers arrive.
        changed_.wait(lock, [&] { return released_ > 0; });
        --released_;
        --inside_;
        changed_.notify_all();
        // A fixed result, so each thread can be checked to have received the wrapped calculator's
        // value.
        return 7;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int inside_ = 0;
    mutable int most_ = 0;
    mutable int released_ = 0;
};

// Until count callers are blocked in the limiter: the others are then known to wait for a unit.
bool waitUntilWaiting(const SizingConcurrencyLimiter& limiter, qint64 count)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;  // only reached when a test fails
    while (limiter.waiting() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(SizingConcurrencyLimiter, TenMeasureAtOnceAndTheRestWait)
{
    auto gate = std::make_shared<GatedCalculator>();
    auto limiter = std::make_shared<SizingConcurrencyLimiter>();
    // The default limit is 10.
    EXPECT_EQ(limiter->maxConcurrent(), 10);
    // Copies share the limiter.
    const BoundedSizeCalculator first(gate, limiter);
    // The copy shares the limiter, so the threads, alternating between copies, still count against
    // one limit of 10.
    const BoundedSizeCalculator second = first;

    std::vector<qint64> results(12);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < 12; ++i) {
        callers.emplace_back([&, i] {
            const BoundedSizeCalculator& calculator = i % 2 == 0 ? first : second;
            // Every third caller uses linkAwareSize, so both entry points compete for the same
            // units.
            results[i] = i % 3 == 0 ? calculator.linkAwareSize("/x") : calculator.size("/x", true);
        });
    }
    ASSERT_TRUE(gate->waitUntilInside(10));
    // 12 callers: 10 inside the gate and 2 queued in the limiter before anything is released.
    ASSERT_TRUE(waitUntilWaiting(*limiter, 2));
    EXPECT_EQ(gate->inside(), 10);

    // Releasing one caller frees a unit, which a queued caller takes, so the count inside returns
    // to 10.
    gate->letGo(1);
    ASSERT_TRUE(gate->waitUntilInside(10));
    // 11 releases: the 10 inside plus the last one still to enter.
    gate->letGo(11);
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(gate->mostAtOnce(), 10);
    for (qint64 result : results) EXPECT_EQ(result, 7);
}

TEST(SizingConcurrencyLimiter, LimitBelowOneStillLetsOneMeasure)
{
    for (qint64 limit : {0LL, -5LL}) {
        SCOPED_TRACE(limit);
        auto gate = std::make_shared<GatedCalculator>();
        auto limiter = std::make_shared<SizingConcurrencyLimiter>(limit);
        // Limits of 0 and -5 are both raised to 1, so measurements still proceed, one at a time.
        EXPECT_EQ(limiter->maxConcurrent(), 1);
        const BoundedSizeCalculator calculator(gate, limiter);
        std::thread a([&] { calculator.size("/a", false); });
        std::thread b([&] { calculator.size("/b", false); });
        ASSERT_TRUE(gate->waitUntilInside(1));
        ASSERT_TRUE(waitUntilWaiting(*limiter, 1));
        EXPECT_EQ(gate->inside(), 1);
        gate->letGo(2);
        a.join();
        b.join();
        EXPECT_EQ(gate->mostAtOnce(), 1);
    }
}

}  // namespace
}  // namespace vessa
