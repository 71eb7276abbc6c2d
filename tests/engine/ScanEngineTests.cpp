/*
 * Tests ScanEngine's scheduling, event stream and cancellation using fake probes that block on a
 * shared ProbeBoard until the test releases them, so the test decides the order in which probes
 * finish. Consumer records each ScanDelta together with the thread it arrived on. The engine's
 * onScanEnded service marks the point when the scan's threads have stopped, which is what tests
 * wait for before reading results. Fixture builds engines from the registered probes with a manual
 * clock and a fake command runner, and starts scans with a direct or a queued poster. Later tests
 * swap in fixed or gated size calculators to check that sizing runs on the scan's threads and ends
 * on cancel.
 */
#include "engine/ScanEngine.h"
#include "model/LocalizedTitles.h"
#include "probes/ParallelSizing.h"
#include "support/EventPump.h"
#include "support/FakeCommandRunner.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace vessa;

namespace {

constexpr auto patience = std::chrono::seconds(10);  // only reached when a test fails

// Where the fake probes report and wait: each probe runs until the test releases it or
// the scan is cancelled.
class ProbeBoard {
public:
    // Called from the probe's thread; keeps the start order and context per id, and tracks the
    // highest number of probes running at once for the concurrency test.
    void started(const QString& id, const ProbeContext& context)
    {
        std::lock_guard lock(mutex_);
        startOrder_.push_back(id);
        contexts_.emplace(id, context);
        ++inFlight_;
        mostInFlight_ = std::max(mostInFlight_, inFlight_);
        changed_.notify_all();
    }
    // Blocks the probe; true when the scan's token stopped it.
    bool waitForRelease(const QString& id, const std::stop_token& stop)
    {
        std::unique_lock lock(mutex_);
        // The stop-token overload of wait_for also wakes when a stop is requested, and it returns
        // the predicate's value, so the result is false after either a stop or the timeout.
        const bool released = changed_.wait_for(lock, stop, patience, [&] { return released_.contains(id); });
        // A timeout without a stop request counts as neither released nor stopped.
        const bool stopped = !released && stop.stop_requested();
        if (stopped) sawStop_.push_back(id);
        // Decremented however the wait ended, so mostInFlight only counts probes still inside run.
        --inFlight_;
        changed_.notify_all();
        return stopped;
    }
    void release(const QString& id)
    {
        std::lock_guard lock(mutex_);
        released_.insert(id);
        changed_.notify_all();
    }
    // Counts starts, not probes still running, so probes already released still count towards the
    // number awaited.
    bool waitForStarted(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return startOrder_.size() >= count; });
    }
    std::vector<QString> startOrder() const
    {
        std::lock_guard lock(mutex_);
        return startOrder_;
    }
    std::vector<QString> sawStop() const
    {
        std::lock_guard lock(mutex_);
        return sawStop_;
    }
    int mostInFlight() const
    {
        std::lock_guard lock(mutex_);
        return mostInFlight_;
    }
    ProbeContext contextOf(const QString& id) const
    {
        std::lock_guard lock(mutex_);
        return contexts_.at(id);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<QString> startOrder_;
    std::map<QString, ProbeContext> contexts_;
    // A release that comes before the probe waits still lets the probe through at once, because
    // released ids are never removed.
    QSet<QString> released_;
    std::vector<QString> sawStop_;
    int inFlight_ = 0;
    int mostInFlight_ = 0;
};

// Every fake probe has the same icon, section and provider; only the id differs.
GroupMetadata metadataFor(const QString& id)
{
    GroupMetadata metadata;
    metadata.id = id;
    metadata.icon = "folder";
    metadata.section = CleanupSection::caches();
    metadata.providerID = CleanupProviderID{"cache"};
    return metadata;
}

class LatchedProbe final : public ScanProbe {
public:
    // With waits false the probe returns as soon as it has reported its start.
    LatchedProbe(std::shared_ptr<ProbeBoard> board, QString id, ProbeResult result, bool waits = true)
        : board_(std::move(board)), id_(std::move(id)), result_(std::move(result)), waits_(waits)
    {
    }
    GroupMetadata metadata() const override { return metadataFor(id_); }
    // Returns the canned result even after a stop; the stop is observable only through sawStop.
    ProbeResult run(const ProbeContext& context) const override
    {
        board_->started(id_, context);
        if (waits_) board_->waitForRelease(id_, context.stop);
        return result_;
    }

private:
    std::shared_ptr<ProbeBoard> board_;
    QString id_;
    ProbeResult result_;
    bool waits_;
};

// Example: groupOf("a", {10, 20}) gives two items, /h/a/0 of 10 bytes and /h/a/1 of 20 bytes.
CleanupGroup groupOf(const QString& id, std::vector<qint64> sizes)
{
    CleanupGroup group;
    group.id = id;
    group.title = "title of " + id;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QString url = "/h/" + id + "/" + QString::number(i);
        group.items.push_back(
            ScannableItem{url, QString::number(i), url, sizes[i], true, EnrichmentKey{"url:" + url}, std::nullopt, {}});
    }
    return group;
}

// The messages become the scan report's errors.
ProbeResult found(const QString& id, std::vector<qint64> sizes, std::vector<QString> messages = {})
{
    return ProbeResult{groupOf(id, std::move(sizes)), std::move(messages)};
}

// A compact trace of the stream: "start:x", "finish:x" ("finish:-" without a group), "finalize".
QString traceOf(const ScanDelta& delta)
{
    if (const auto* started = std::get_if<ProbeStarted>(&delta)) return "start:" + started->id;
    if (const auto* finished = std::get_if<ProbeFinished>(&delta))
        return "finish:" + (finished->group ? finished->group->id : QString("-"));
    return "finalize";
}

// Collects what the consumer receives and tells when the scan's threads have all stopped.
class Consumer {
public:
    // Records the calling thread so that the queued-poster test can check where each event was
    // delivered.
    void receive(ScanDelta delta)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(delta));
        deliveryThreads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
    }
    // Counts calls of the stream's finished callback, which is separate from the Finalize event.
    void finished()
    {
        std::lock_guard lock(mutex_);
        ++finishedCalls_;
        changed_.notify_all();
    }
    // Called through the engine's onScanEnded service.
    void scanEnded()
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    bool waitForEvents(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return events_.size() >= count; });
    }
    bool hasEnded() const
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    bool waitForScanEnd()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return ended_; });
    }
    std::vector<ScanDelta> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<QString> trace() const
    {
        std::vector<QString> lines;
        for (const auto& event : events()) lines.push_back(traceOf(event));
        return lines;
    }
    std::vector<QString> startedIDs() const
    {
        std::vector<QString> ids;
        for (const auto& event : events()) {
            if (const auto* started = std::get_if<ProbeStarted>(&event)) ids.push_back(started->id);
        }
        return ids;
    }
    std::vector<std::thread::id> deliveryThreads() const
    {
        std::lock_guard lock(mutex_);
        return deliveryThreads_;
    }
    int finishedCalls() const
    {
        std::lock_guard lock(mutex_);
        return finishedCalls_;
    }
    // Present only when the last event is Finalize; a cancelled scan never streams one.
    std::optional<ScanReport> report() const
    {
        const auto all = events();
        if (all.empty() || !std::holds_alternative<Finalize>(all.back())) return std::nullopt;
        return std::get<Finalize>(all.back()).report;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ScanDelta> events_;
    std::vector<std::thread::id> deliveryThreads_;
    int finishedCalls_ = 0;
    bool ended_ = false;
};

struct Fixture {
    std::shared_ptr<ProbeBoard> board = std::make_shared<ProbeBoard>();
    std::shared_ptr<Consumer> consumer = std::make_shared<Consumer>();
    // A manual clock, so the report date and the context time can be compared with clock->now().
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::FakeCommandRunner> runner = std::make_shared<test::FakeCommandRunner>();
    std::vector<std::shared_ptr<const ScanProbe>> probes;

    void add(const QString& id, ProbeResult result, bool waits = true)
    {
        probes.push_back(std::make_shared<LatchedProbe>(board, id, std::move(result), waits));
    }

    // ids left empty runs every probe. Demoted defaults to an empty set; passing nullopt makes the
    // engine read the stored file instead. No size calculator is passed here.
    ScanEngine engine(qint64 maxConcurrency, std::optional<QSet<QString>> ids = std::nullopt,
                      std::optional<QSet<QString>> demoted = QSet<QString>{},
                      FileUrl home = "/h", QStringList applicationFolders = {}) const
    {
        return ScanEngine(probes, nullptr, SignificanceEngine(clock), maxConcurrency, std::move(ids),
                          std::move(demoted), HomePlaces{home, applicationFolders}, services());
    }
    ScanEngine::Services services() const
    {
        ScanEngine::Services services;
        services.clock = clock;
        services.runner = runner;
        // The lambda holds its own reference to the consumer, so it stays alive for as long as the
        // scan's threads may call it.
        services.onScanEnded = [consumer = consumer] { consumer->scanEnded(); };
        return services;
    }

    // directPoster by default, so events are delivered on whichever thread posts them.
    StreamHandle start(const ScanEngine& scanEngine, Poster poster = directPoster()) const
    {
        return scanEngine.scan(
            std::move(poster), [consumer = consumer](ScanDelta delta) { consumer->receive(std::move(delta)); },
            [consumer = consumer] { consumer->finished(); });
    }
};

}  // namespace

// With 2 slots, one and two start and three waits. Releasing two produces finish:two before
// start:three. Three has no group, so it traces as finish:-. Waiting for 5 events before releasing
// one fixes the order of the last two finishes.
TEST(ScanEngine, QueuedProbeStartsOnlyAfterTheFinishThatFreedItsSlot)
{
    Fixture f;
    f.add("one", found("one", {1}));
    f.add("two", found("two", {2}));
    f.add("three", ProbeResult{});
    const ScanEngine engine = f.engine(2);
    StreamHandle handle = f.start(engine);

    ASSERT_TRUE(f.board->waitForStarted(2));
    f.board->release("two");
    ASSERT_TRUE(f.board->waitForStarted(3));
    f.board->release("three");
    ASSERT_TRUE(f.consumer->waitForEvents(5));
    f.board->release("one");
    ASSERT_TRUE(f.consumer->waitForScanEnd());

    EXPECT_EQ(f.consumer->trace(), (std::vector<QString>{"start:one", "start:two", "finish:two", "start:three",
                                                         "finish:-", "finish:one", "finalize"}));
    const auto events = f.consumer->events();
    const auto& first = std::get<ProbeStarted>(events[0]);
    EXPECT_EQ(first.title, LocalizedTitles::probeTitle("one"));
    EXPECT_EQ(f.consumer->finishedCalls(), 1);
}

// 12 probes with 5 slots; each round releases the newest unreleased probe, so completion order is
// the reverse of start order within each window.
TEST(ScanEngine, NeverRunsMoreThanItsConcurrencyAndStartsInRegistryOrder)
{
    Fixture f;
    std::vector<QString> ids;
    for (int i = 0; i < 12; ++i) {
        ids.push_back("p" + QString::number(i));
        f.add(ids.back(), found(ids.back(), {i + 1}));
    }
    const ScanEngine engine = f.engine(5);
    StreamHandle handle = f.start(engine);

    // Release the newest running probe each time, so completion order differs from start order.
    QSet<QString> released;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // Round k waits for min(12, k + 5) starts: 5 in round 0, and from round 7 on all 12.
        ASSERT_TRUE(f.board->waitForStarted(std::min<std::size_t>(ids.size(), k + 5)));
        const auto started = f.board->startOrder();
        const auto newest =
            std::find_if(started.rbegin(), started.rend(), [&](const QString& id) { return !released.contains(id); });
        ASSERT_NE(newest, started.rend());
        released.insert(*newest);
        f.board->release(*newest);
        // Its finish, and the start of the probe that takes its slot.
        ASSERT_TRUE(f.consumer->waitForEvents(std::min<std::size_t>(ids.size(), k + 6) + k + 1));
    }
    ASSERT_TRUE(f.consumer->waitForScanEnd());

    EXPECT_EQ(f.consumer->startedIDs(), ids);
    EXPECT_EQ(f.board->mostInFlight(), 5);
    int open = 0;
    // Counting starts minus finishes along the trace proves the stream never shows more than 5
    // probes open at once.
    for (const auto& line : f.consumer->trace()) {
        if (line.startsWith("start:")) ++open;
        if (line.startsWith("finish:")) --open;
        EXPECT_LE(open, 5);
    }
    ASSERT_TRUE(f.consumer->report());
    EXPECT_EQ(f.consumer->report()->groups.size(), ids.size());
}

// All four run at once and are released in order a, b, c, d. Progress after each finish: a gives 1
// visited, 30 bytes, 2 candidates and 0.25. b has no group, so its path is empty and the totals
// stay the same. c adds 5 bytes and 1 candidate. d adds 3 items of 1 byte, reaching 38 bytes and 6
// candidates, and reports 0.99 rather than 4/4.
TEST(ScanEngine, ProgressCountsFinishedProbesAndWhatTheyFound)
{
    Fixture f;
    f.add("a", found("a", {10, 20}, {"a said"}));
    f.add("b", ProbeResult{std::nullopt, {"b said"}});
    f.add("c", found("c", {5}));
    f.add("d", found("d", {1, 1, 1}));
    const ScanEngine engine = f.engine(4);
    StreamHandle handle = f.start(engine);

    ASSERT_TRUE(f.board->waitForStarted(4));
    std::size_t expectedEvents = 4;
    for (const char* id : {"a", "b", "c", "d"}) {
        f.board->release(id);
        ASSERT_TRUE(f.consumer->waitForEvents(++expectedEvents));
    }
    ASSERT_TRUE(f.consumer->waitForScanEnd());

    struct Expected {
        QString currentPath;
        qint64 visited;
        qint64 bytes;
        qint64 candidates;
        double fraction;
    };
    const Expected expected[] = {
        {"title of a", 1, 30, 2, 0.25},
        {"", 2, 30, 2, 0.5},
        {"title of c", 3, 35, 3, 0.75},
        {"title of d", 4, 38, 6, 0.99},
    };
    const auto events = f.consumer->events();
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& progress = std::get<ProbeFinished>(events[4 + i]).progress;
        EXPECT_EQ(progress.currentPath, expected[i].currentPath);
        EXPECT_EQ(progress.directoriesVisited, expected[i].visited);
        EXPECT_EQ(progress.bytesIndexed, expected[i].bytes);
        EXPECT_EQ(progress.candidatesFound, expected[i].candidates);
        EXPECT_DOUBLE_EQ(progress.estimatedFraction, expected[i].fraction);
    }
    const auto report = f.consumer->report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->foundTotalBytes, 38);
    // Only a and b carried messages, and they appear in finish order.
    EXPECT_EQ(report->errors, (std::vector<QString>{"a said", "b said"}));
    EXPECT_EQ(report->date, f.clock->now());
}

// A place two probes list, or one inside another's, is indexed once.
TEST(ScanEngine, ProgressIndexesEachPlaceOnce)
{
    Fixture f;
    CleanupGroup caches = groupOf("discover.caches", {});
    for (const auto& [path, size] : {std::pair{"/h/.cache/pip", 30}, {"/h/.cache/yarn", 20}}) {
        caches.items.push_back(ScannableItem::atPath(path, size, true, EnrichmentKey{QStringLiteral("url:") + path}));
    }
    CleanupGroup pip = groupOf("cache.pip", {});
    pip.items.push_back(ScannableItem::atPath("/h/.cache/pip", 30, true, EnrichmentKey{"bundle:pip"}));
    pip.items.push_back(ScannableItem::atPath("/h/.cache/pip/http", 12, true, EnrichmentKey{"bundle:http"}));
    f.add("discover.caches", ProbeResult{caches, {}});
    f.add("cache.pip", ProbeResult{pip, {}});
    const ScanEngine engine = f.engine(2);
    StreamHandle handle = f.start(engine);

    ASSERT_TRUE(f.board->waitForStarted(2));
    f.board->release("discover.caches");
    ASSERT_TRUE(f.consumer->waitForEvents(3));
    f.board->release("cache.pip");
    ASSERT_TRUE(f.consumer->waitForScanEnd());
    const auto events = f.consumer->events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(std::get<ProbeFinished>(events[2]).progress.bytesIndexed, 50);
    EXPECT_EQ(std::get<ProbeFinished>(events[3]).progress.bytesIndexed, 50);
}

// An empty id set, ids that match no probe, and zero or negative concurrency all start no probe
// and stream only an empty Finalize.
TEST(ScanEngine, NothingToRunStreamsOnlyAnEmptyReport)
{
    struct Case {
        const char* name;
        qint64 maxConcurrency;
        std::optional<QSet<QString>> ids;
    };
    const Case cases[] = {
        {"empty id set", 5, QSet<QString>{}},
        {"ids matching no probe", 5, QSet<QString>{"nope"}},
        {"no concurrency", 0, std::nullopt},
        {"negative concurrency", -3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The probe would finish on its own if it were ever started, so a missing start shows it
        // was never run.
        f.add("a", found("a", {1}), false);
        const ScanEngine engine = f.engine(c.maxConcurrency, c.ids);
        StreamHandle handle = f.start(engine);
        ASSERT_TRUE(f.consumer->waitForScanEnd());
        EXPECT_EQ(f.consumer->trace(), std::vector<QString>{"finalize"});
        EXPECT_TRUE(f.consumer->report()->groups.empty());
        EXPECT_TRUE(f.board->startOrder().empty());
    }
}

// One slot runs the probes one after another. The unknown id is dropped, and the order follows
// registration, not the set.
TEST(ScanEngine, RunsOnlyTheChosenProbesInRegistryOrder)
{
    Fixture f;
    for (const char* id : {"a", "b", "c", "d"}) f.add(id, found(id, {1}), false);
    const ScanEngine engine = f.engine(1, QSet<QString>{"d", "b", "unknown"});
    EXPECT_EQ(engine.activeProbeIDs(), (QSet<QString>{"b", "d"}));
    StreamHandle handle = f.start(engine);
    ASSERT_TRUE(f.consumer->waitForScanEnd());
    EXPECT_EQ(f.board->startOrder(), (std::vector<QString>{"b", "d"}));
    EXPECT_EQ(f.consumer->trace(), (std::vector<QString>{"start:b", "finish:b", "start:d", "finish:d", "finalize"}));
}

// Both explicit cancel and destroying the handle are checked. After a finishes, c takes its slot.
// Cancelling then stops b and c through the scan's token, and the stream gets no further event, no
// finished callback and no Finalize.
TEST(ScanEngine, CancelStopsRunningProbesAndSilencesTheStream)
{
    for (const bool dropHandle : {false, true}) {
        SCOPED_TRACE(dropHandle ? "handle dropped" : "handle cancelled");
        Fixture f;
        for (const char* id : {"a", "b", "c", "d"}) f.add(id, found(id, {1}));
        const ScanEngine engine = f.engine(2);
        auto handle = std::make_unique<StreamHandle>(f.start(engine));

        ASSERT_TRUE(f.board->waitForStarted(2));
        f.board->release("a");
        ASSERT_TRUE(f.board->waitForStarted(3));  // "c" took the freed slot
        // Cancel only after start a, start b, finish a and start c have arrived, so the expected
        // trace is fixed.
        ASSERT_TRUE(f.consumer->waitForEvents(4));
        if (dropHandle) {
            handle.reset();
        } else {
            handle->cancel();
        }
        ASSERT_TRUE(f.consumer->waitForScanEnd());

        EXPECT_EQ(f.consumer->trace(), (std::vector<QString>{"start:a", "start:b", "finish:a", "start:c"}));
        EXPECT_EQ(f.consumer->finishedCalls(), 0);
        auto ran = f.board->startOrder();  // probes running side by side reach their bodies in any order
        std::sort(ran.begin(), ran.end());
        EXPECT_EQ(ran, (std::vector<QString>{"a", "b", "c"}));
        auto stopped = f.board->sawStop();
        std::sort(stopped.begin(), stopped.end());
        EXPECT_EQ(stopped, (std::vector<QString>{"b", "c"}));
    }
}

// queuedPoster delivers on the receiver's thread, here the test thread, so events arrive only
// while this thread processes events.
TEST(ScanEngine, QueuedConsumerGetsEventsOnItsThreadAndNothingAfterCancelling)
{
    Fixture f;
    f.add("a", found("a", {3}), false);
    f.add("b", found("b", {4}), false);
    QObject receiver;
    const ScanEngine engine = f.engine(2);

    {
        StreamHandle handle = f.start(engine, queuedPoster(&receiver));
        ASSERT_TRUE(test::pumpEventsUntil([&] { return f.consumer->report().has_value(); }));
        EXPECT_EQ(f.consumer->trace().size(), 5u);
        for (const auto& thread : f.consumer->deliveryThreads()) EXPECT_EQ(thread, std::this_thread::get_id());
        ASSERT_TRUE(f.consumer->waitForScanEnd());
        // Processing events once more lets the queued finished callback run before it is counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.consumer->finishedCalls(), 1);
    }

    // A second scan finishes while its events still wait in the queue; cancelling on the
    // consumer's thread keeps every one of them from arriving.
    Fixture g;
    g.add("a", found("a", {3}), false);
    const ScanEngine second = g.engine(2);
    StreamHandle handle = g.start(second, queuedPoster(&receiver));
    // The scan has ended here, but its events still wait in the queue for this thread.
    ASSERT_TRUE(g.consumer->waitForScanEnd());
    handle.cancel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(g.consumer->events().empty());
    EXPECT_EQ(g.consumer->finishedCalls(), 0);
}

// Both probes must receive the same context: home and application folders as given, installed
// bundle ids read from the Info.plist in the temporary folder, the given demoted paths, the
// fixture's runner, a sizing pool of sizingThreads threads, and one shared stop token and memo.
TEST(ScanEngine, EveryProbeSharesOneContextBuiltBeforeTheFirstEvent)
{
    test::TempHome apps;
    apps.makeFile("A.app/Contents/Info.plist",
                  QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                             R"(<key>CFBundleIdentifier</key><string>com.example.a</string></dict></plist>)"));
    Fixture f;
    f.add("a", ProbeResult{}, false);
    f.add("b", ProbeResult{}, false);
    const ScanEngine engine = f.engine(2, std::nullopt, QSet<QString>{"/h/demoted"}, "/somewhere/home", {apps.path()});
    StreamHandle handle = f.start(engine);
    ASSERT_TRUE(f.consumer->waitForScanEnd());

    const ProbeContext a = f.board->contextOf("a");
    const ProbeContext b = f.board->contextOf("b");
    EXPECT_EQ(a.home, "/somewhere/home");
    EXPECT_EQ(a.applicationFolders, QStringList{apps.path()});
    EXPECT_EQ(a.now, f.clock->now());
    EXPECT_EQ(a.installedBundleIDs, QSet<QString>{"com.example.a"});
    EXPECT_TRUE(a.claimedPaths.isEmpty());
    EXPECT_EQ(a.demotedPaths, QSet<QString>{"/h/demoted"});
    EXPECT_EQ(a.runner, f.runner);
    ASSERT_TRUE(a.sizingPool);
    EXPECT_EQ(a.sizingPool->maxThreadCount(), ScanEngine::sizingThreads);
    EXPECT_EQ(a.sizingPool, b.sizingPool);
    EXPECT_EQ(a.stop, b.stop);
    EXPECT_FALSE(a.stop.stop_requested());
    ASSERT_TRUE(a.memo);
    EXPECT_EQ(a.memo, b.memo);
}

// XDG_DATA_HOME points at a temporary folder, and it is restored before any assertion so that a
// failure cannot leave it changed. The stored path "/h/./old/" reaches the probe normalized as
// "/h/old".
TEST(ScanEngine, WithoutDemotedPathsReadsTheStoredFile)
{
    test::TempHome data;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    data.makeFile("Vessa/demoted-paths.json", QByteArray(R"({"schemaVersion":1,"paths":["/h/./old/"]})"));

    Fixture f;
    f.add("a", ProbeResult{}, false);
    const ScanEngine engine = f.engine(1, std::nullopt, std::nullopt);
    StreamHandle handle = f.start(engine);
    const bool ended = f.consumer->waitForScanEnd();
    qputenv("XDG_DATA_HOME", previous);
    ASSERT_TRUE(ended);
    EXPECT_EQ(f.board->contextOf("a").demotedPaths, QSet<QString>{"/h/old"});
}

namespace {

// Reports the length of the URL string as its size: "/a" is 2, "/bbb" is 4 and "/cc" is 3.
class FixedSizes final : public SizeCalculating {
public:
    qint64 size(const FileUrl& url, bool, std::stop_token = {}) const override { return url.size(); }
    qint64 linkAwareSize(const FileUrl& url, std::stop_token = {}) const override { return url.size(); }
};

// Sizes its candidates the way the real probes do, on the scan's sizing threads.
class SizingProbe final : public ScanProbe {
public:
    explicit SizingProbe(QStringList urls = {"/a", "/bbb", "/cc"}) : urls_(std::move(urls)) {}
    GroupMetadata metadata() const override { return metadataFor("sizing"); }
    // sizeInParallel takes the context, which carries the scan's sizing pool and stop token.
    ProbeResult run(const ProbeContext& context) const override
    {
        std::vector<ParallelSizeInput> inputs;
        for (const QString& url : urls_) {
            ParallelSizeInput input;
            input.url = url;
            inputs.push_back(input);
        }
        return makeResult(metadata(), sizeInParallel(inputs, context), {});
    }

private:
    QStringList urls_;
};

// Holds every measurement or tool run handed to it until a stop token ends it, and counts
// the ones the token ended.
class Gate {
public:
    // The predicate never becomes true, so hold returns only on a stop request or after the
    // patience timeout; only returns caused by a stop are counted.
    void hold(const std::stop_token& stop)
    {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait_for(lock, stop, patience, [] { return false; });
        if (stop.stop_requested()) ++stopped_;
    }
    bool waitForEntered(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return entered_ >= count; });
    }
    int stopped() const
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    int entered_ = 0;
    int stopped_ = 0;
};

class GatedSizes final : public SizeCalculating {
public:
    explicit GatedSizes(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    // Forwards to linkAwareSize so that both ways of sizing block at the gate.
    qint64 size(const FileUrl& url, bool, std::stop_token stop) const override { return linkAwareSize(url, stop); }
    qint64 linkAwareSize(const FileUrl&, std::stop_token stop) const override
    {
        gate_->hold(stop);
        return 1;
    }

private:
    std::shared_ptr<Gate> gate_;
};

}  // namespace

// Three folders with five slots let all three sizings enter the gate together. cancelAndWait must
// return only after each sizing has seen the stop and the scan has ended, and no report may be
// streamed.
TEST(ScanEngine, CancelEndsTheRunningSizingsAndTheHandleWaitsForEveryThread)
{
    test::TempHome home;
    const QStringList files = {home.makeFolder("a"), home.makeFolder("b"), home.makeFolder("c")};
    Fixture f;
    auto gate = std::make_shared<Gate>();
    const ScanEngine engine({std::make_shared<SizingProbe>(files)}, std::make_shared<GatedSizes>(gate),
                            SignificanceEngine(f.clock), 5, std::nullopt, QSet<QString>{}, HomePlaces{home.path(), {}},
                            f.services());
    StreamHandle handle = f.start(engine);
    ASSERT_TRUE(gate->waitForEntered(3));
    handle.cancelAndWait();
    // Every sizing saw the scan's own cancellation, and the scan had ended when the wait returned.
    EXPECT_EQ(gate->stopped(), 3);
    EXPECT_TRUE(f.consumer->hasEnded());
    EXPECT_FALSE(f.consumer->report());
}

// With FixedSizes the three URLs total 2 + 4 + 3 = 9 bytes, and the group's first item is /bbb,
// the largest.
TEST(ScanEngine, ProbesSizeTheirCandidatesThroughTheScan)
{
    Fixture f;
    const ScanEngine engine({std::make_shared<SizingProbe>()}, std::make_shared<FixedSizes>(),
                            SignificanceEngine(f.clock), 5, std::nullopt, QSet<QString>{}, HomePlaces{"/h", {}},
                            f.services());
    StreamHandle handle = f.start(engine);
    ASSERT_TRUE(f.consumer->waitForScanEnd());
    const auto report = f.consumer->report();
    ASSERT_TRUE(report);
    ASSERT_EQ(report->groups.size(), 1u);
    EXPECT_EQ(report->foundTotalBytes, 9);
    EXPECT_EQ(report->groups[0].items.front().url, "/bbb");
}
