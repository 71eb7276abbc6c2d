/*
 * Tests sizeInParallel, which measures each ParallelSizeInput and returns the items that reach
 * their minBytes, largest first. The function either runs on the calling thread when the context
 * has no sizingPool, or runs on that pool. TableSizeCalculator answers from a fixed map and
 * records every call with its thread id. Under a single mutex and condition variable, it can also
 * block chosen paths until the test releases them. With hold, release, waitForStarted and
 * waitForFinished, a test can force a precise start and finish order between pool workers and the
 * test thread. To do this, the test calls sizeInParallel on a separate std::thread, because that
 * call does not return until every measurement has ended.
 */
#include "probes/ParallelSizing.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace vessa;

namespace {

constexpr auto patience = std::chrono::seconds(10);  // only reached when a test fails

// Sizes from a table; records how each path was measured and on which thread, and can hold
// a path's measurement until the test releases it.
class TableSizeCalculator final : public SizeCalculating {
public:
    // One entry per size request, appended before any hold blocks it. The thread field lets a test
    // check that work left the calling thread.
    struct Call {
        QString url;
        bool preferDiskUsage = false;
        bool linkAware = false;
        std::thread::id thread;
    };

    explicit TableSizeCalculator(std::map<QString, qint64> sizes) : sizes_(std::move(sizes)) {}

    // The stop token is ignored, so a measurement that has started always runs to completion here.
    qint64 size(const FileUrl& url, bool preferDiskUsage, std::stop_token = {}) const override
    {
        return record(url, preferDiskUsage, false);
    }
    // A link-aware call is recorded with preferDiskUsage false, whatever the input asked for.
    qint64 linkAwareSize(const FileUrl& url, std::stop_token = {}) const override { return record(url, false, true); }

    // The measurement of url waits until release(url).
    void hold(const QString& url)
    {
        std::lock_guard lock(mutex_);
        // false means blocked. Call this before the measurement starts, because record reads held_
        // only once, on entry.
        held_[url] = false;
    }
    void release(const QString& url)
    {
        {
            std::lock_guard lock(mutex_);
            held_[url] = true;
        }
        // Notifying after the lock is released lets the woken record() take the mutex at once.
        changed_.notify_all();
    }
    // Waits until `count` measurements have started; false when they never do.
    bool waitForStarted(std::size_t count) const
    {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate returns the predicate's final value, so a timeout after
        // patience yields false.
        return changed_.wait_for(lock, patience, [&] { return calls_.size() >= count; });
    }
    // Waits until url has finished measuring.
    bool waitForFinished(const QString& url) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return finished_.contains(url); });
    }
    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    // Records the call and notifies, so waitForStarted sees a held measurement as started. Then it
    // blocks while the path is held. The wait releases the mutex, so other workers and the test
    // thread keep going. Once the path is released or patience runs out, it marks the path
    // finished, notifies again, and returns the table size.
    qint64 record(const QString& url, bool preferDiskUsage, bool linkAware) const
    {
        std::unique_lock lock(mutex_);
        calls_.push_back({url, preferDiskUsage, linkAware, std::this_thread::get_id()});
        changed_.notify_all();
        if (held_.contains(url)) changed_.wait_for(lock, patience, [&] { return held_.at(url); });
        finished_[url] = true;
        changed_.notify_all();
        const auto found = sizes_.find(url);
        // A path missing from the table measures 0, which sizeInParallel then drops.
        return found == sizes_.end() ? 0 : found->second;
    }

    // The state below is mutable because size() and linkAwareSize() are const overrides called
    // from several threads at once.
    std::map<QString, qint64> sizes_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<Call> calls_;
    mutable std::map<QString, bool> held_;
    mutable std::map<QString, bool> finished_;
};

// Only url and minBytes are set. Every other field keeps its default, so each test changes just
// the fields it checks.
ParallelSizeInput input(const QString& url, qint64 minBytes = 0)
{
    ParallelSizeInput in;
    in.url = url;
    in.minBytes = minBytes;
    return in;
}

// threads <= 0 leaves sizingPool empty, which selects the calling-thread path. A positive count
// gives the context its own pool capped at that many threads.
ProbeContext contextWith(std::shared_ptr<const SizeCalculating> size, int threads)
{
    ProbeContext context;
    context.size = std::move(size);
    if (threads > 0) {
        context.sizingPool = std::make_shared<QThreadPool>();
        context.sizingPool->setMaxThreadCount(threads);
    }
    return context;
}

std::vector<QString> urlsOf(const std::vector<ScannableItem>& items)
{
    std::vector<QString> urls;
    for (const auto& item : items) urls.push_back(item.url);
    return urls;
}

}  // namespace

TEST(ParallelSizing, KeepsItemsAtOrAboveTheirMinimumLargestFirst)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, qint64>> inputs;  // url, minBytes
        std::vector<QString> expected;
    };
    // One calculator serves every case in both modes; only the returned urls are compared, so the
    // calls that pile up do not matter.
    auto sizes = std::make_shared<TableSizeCalculator>(std::map<QString, qint64>{
        {"/h/zero", 0}, {"/h/five", 5}, {"/h/twelve", 12}, {"/h/nine", 9}, {"/h/ten", 10}, {"/h/neg", -3}});
    // "empty results go" shows that a size of 0 is dropped even when minBytes is 0. "minimum is
    // inclusive" keeps ten (10 >= 10) and drops nine. A size of -3 is dropped the same way.
    const Case cases[] = {
        {"no inputs", {}, {}},
        {"empty results go", {{"/h/zero", 0}, {"/h/five", 0}, {"/h/twelve", 0}}, {"/h/twelve", "/h/five"}},
        {"minimum is inclusive", {{"/h/ten", 10}, {"/h/nine", 10}}, {"/h/ten"}},
        {"minimum of one only drops empty", {{"/h/zero", 1}, {"/h/five", 1}}, {"/h/five"}},
        {"negative sizes go", {{"/h/neg", 0}}, {}},
        {"unknown path measures nothing", {{"/h/missing", 0}}, {}},
        {"same url twice gives two items", {{"/h/five", 0}, {"/h/five", 0}}, {"/h/five", "/h/five"}},
    };
    // Each case must give the same result with no pool and with a four-thread pool.
    for (int threads : {0, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (threads ? " (pool)" : " (calling thread)"));
            std::vector<ParallelSizeInput> inputs;
            for (const auto& [url, minBytes] : c.inputs) inputs.push_back(input(url, minBytes));
            EXPECT_EQ(urlsOf(sizeInParallel(inputs, contextWith(sizes, threads))), c.expected);
        }
    }
}

TEST(ParallelSizing, BuildsItemsFromTheirInputs)
{
    auto sizes =
        std::make_shared<TableSizeCalculator>(std::map<QString, qint64>{{"/h/Library/My Cache", 7}, {"/h/vol", 9}});
    ParallelSizeInput plain = input("/h/Library/My Cache");
    plain.isDirectory = true;
    ParallelSizeInput keyed = input("/h/vol");
    keyed.enrichmentKey = EnrichmentKey{"docker:volume:vol"};
    keyed.displayLabel = QString("vol");

    const auto items = sizeInParallel({plain, keyed}, contextWith(sizes, 2));
    ASSERT_EQ(items.size(), 2u);
    // The keyed input comes first because 9 > 7. Its name field is the last path component "vol",
    // and it keeps the given key and label.
    const ScannableItem expectedKeyed{"/h/vol", "vol", "/h/vol", 9, false, EnrichmentKey{"docker:volume:vol"}, "vol", {}};
    // Without a key the path is used as written: a literal space, no percent-encoding.
    const ScannableItem expectedPlain{
        "/h/Library/My Cache", "My Cache", "/h/Library/My Cache", 7, true, EnrichmentKey{"url:/h/Library/My Cache"},
        std::nullopt, {}};
    EXPECT_EQ(items[0], expectedKeyed);
    EXPECT_EQ(items[1], expectedPlain);
}

TEST(ParallelSizing, ChoosesTheMeasurementEachInputAsksFor)
{
    auto sizes = std::make_shared<TableSizeCalculator>(std::map<QString, qint64>{{"/a", 1}, {"/b", 1}, {"/c", 1}});
    ParallelSizeInput linkAware = input("/a");
    linkAware.useLinkAwareSize = true;
    linkAware.preferDiskUsage = true;
    ParallelSizeInput du = input("/b");
    du.preferDiskUsage = true;
    const ParallelSizeInput plain = input("/c");

    // With no pool, the measurements run one after another in input order, which is what lets
    // calls[0..2] be matched to the three inputs. The first call shows that useLinkAwareSize takes
    // priority over preferDiskUsage.
    sizeInParallel({linkAware, du, plain}, contextWith(sizes, 0));
    const auto calls = sizes->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].linkAware);
    EXPECT_FALSE(calls[1].linkAware);
    EXPECT_TRUE(calls[1].preferDiskUsage);
    EXPECT_FALSE(calls[2].linkAware);
    EXPECT_FALSE(calls[2].preferDiskUsage);
}

TEST(ParallelSizing, EqualSizesKeepInputOrderWhateverFinishesFirst)
{
    auto sizes = std::make_shared<TableSizeCalculator>(
        std::map<QString, qint64>{{"/first", 4}, {"/second", 4}, {"/third", 4}, {"/big", 8}});
    // Only "/third" and "/big" run freely. The test then releases "/second" and "/first" in turn,
    // so the ties finish in the reverse of input order.
    sizes->hold("/first");
    sizes->hold("/second");
    // Four threads let all four measurements start at once, so a held path cannot keep "/third"
    // from running.
    auto context = contextWith(sizes, 4);

    std::vector<ScannableItem> items;
    std::thread caller([&] {
        items = sizeInParallel({input("/first"), input("/second"), input("/third"), input("/big")}, context);
    });
    // Finish in the reverse of input order.
    ASSERT_TRUE(sizes->waitForFinished("/third"));
    sizes->release("/second");
    ASSERT_TRUE(sizes->waitForFinished("/second"));
    sizes->release("/first");
    caller.join();
    // "/big" (8) leads. The three 4-byte items follow in input order, even though they finished as
    // third, second, first.
    EXPECT_EQ(urlsOf(items), (std::vector<QString>{"/big", "/first", "/second", "/third"}));
}

TEST(ParallelSizing, MeasuresAllCandidatesTogetherOnTheScanPool)
{
    auto sizes = std::make_shared<TableSizeCalculator>(std::map<QString, qint64>{{"/a", 1}, {"/b", 2}, {"/c", 3}});
    for (const char* url : {"/a", "/b", "/c"}) sizes->hold(url);
    // Three threads for three held paths: waitForStarted(3) can only succeed if all three run at
    // once. If it fails, the releases below still let the call finish.
    auto context = contextWith(sizes, 3);

    std::vector<ScannableItem> items;
    std::thread caller([&] { items = sizeInParallel({input("/a"), input("/b"), input("/c")}, context); });
    // All three are in flight at once, none on the calling thread.
    EXPECT_TRUE(sizes->waitForStarted(3));
    for (const char* url : {"/a", "/b", "/c"}) sizes->release(url);
    // The id is read before join, because a joined std::thread reports a default id.
    const auto callerId = caller.get_id();
    caller.join();
    // Sizes 3, 2, 1 come back largest first.
    EXPECT_EQ(urlsOf(items), (std::vector<QString>{"/c", "/b", "/a"}));
    for (const auto& call : sizes->calls()) EXPECT_NE(call.thread, callerId);
}

TEST(ParallelSizing, CancelledBeforeStartMeasuresNothing)
{
    auto sizes = std::make_shared<TableSizeCalculator>(std::map<QString, qint64>{{"/a", 1}, {"/b", 2}});
    // Both modes are tried, and the single calculator must see no call at all across them.
    for (int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        std::stop_source stop;
        stop.request_stop();
        auto context = contextWith(sizes, threads);
        context.stop = stop.get_token();
        EXPECT_TRUE(sizeInParallel({input("/a"), input("/b")}, context).empty());
    }
    EXPECT_TRUE(sizes->calls().empty());
}

TEST(ParallelSizing, CancelKeepsMeasurementsAlreadyRunning)
{
    auto sizes = std::make_shared<TableSizeCalculator>(std::map<QString, qint64>{{"/running", 5}, {"/queued", 9}});
    sizes->hold("/running");
    std::stop_source stop;
    // With one thread, "/queued" cannot start until "/running" returns.
    auto context = contextWith(sizes, 1);  // one thread: "/queued" waits behind "/running"
    context.stop = stop.get_token();

    std::vector<ScannableItem> items;
    std::thread caller([&] { items = sizeInParallel({input("/running"), input("/queued")}, context); });
    // Waiting for the start ensures the stop is requested while "/running" is measuring, and
    // before its release lets "/queued" have its turn.
    ASSERT_TRUE(sizes->waitForStarted(1));
    stop.request_stop();
    sizes->release("/running");
    caller.join();
    // The finished measurement is kept, and "/queued" is never measured.
    EXPECT_EQ(urlsOf(items), std::vector<QString>{"/running"});
    EXPECT_EQ(sizes->calls().size(), 1u);
}
