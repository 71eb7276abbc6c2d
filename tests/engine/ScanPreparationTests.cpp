/*
 * Checks how ScanEngine prepares and shares work across the probes of one scan. PreparingProbe
 * writes each preparation and run into a shared Journal. Journal's waitFor lets one probe's run
 * block until another probe's line appears, so an order the engine must keep becomes a wait that
 * either succeeds or gives up after patience. Scene bundles the clock, command runner and
 * temporary home that every engine here is built with. The later tests count the calls made to a
 * command runner and to a size calculator across two scans on one engine, showing that work is
 * shared within a scan but done again for the next.
 */
#include "engine/ScanEngine.h"
#include "probes/DiskSizeCalculator.h"
#include "probes/DockerProbes.h"
#include "support/FakeCommandRunner.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <atomic>
#include <mutex>

using namespace vessa;

namespace {

// Bounds every Journal::waitFor, so a run waiting for a line that never arrives returns false
// after ten seconds instead of blocking the scan for good.
constexpr auto patience = std::chrono::seconds(10);  // only reached when a test fails

// Gives every probe in these tests the same metadata except its id, so only ids tell their groups
// apart.
GroupMetadata metadataFor(const QString& id)
{
    return GroupMetadata{id, "folder", CleanupSection::caches(), CleanupProviderID{"cache"},
                         RelevancePolicy::standard, QString(), Safety::revisar};
}

// What the probes' preparations and runs did, in order.
class Journal {
public:
    // Appends under the lock and wakes every waiter, so any thread blocked in waitFor checks again
    // for its line.
    void note(const QString& line)
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
    }
    // Blocks until line is noted, or the token is stopped; true when it was noted.
    bool waitFor(const QString& line, const std::stop_token& stop)
    {
        std::unique_lock lock(mutex_);
        // The stop_token overload also wakes on a stop request and returns the predicate's last
        // value, so the result is false as well once patience runs out without the line.
        return changed_.wait_for(lock, stop, patience, [&] { return contains(line); });
    }
    bool has(const QString& line) const
    {
        std::lock_guard lock(mutex_);
        return contains(line);
    }
    std::vector<QString> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    // Called only with mutex_ held, by has and by waitFor's predicate.
    bool contains(const QString& line) const { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); }

    // Mutable so that the const readers has and lines can lock it.
    mutable std::mutex mutex_;
    // A condition_variable_any, because only it offers the wait that also wakes on a stop_token.
    std::condition_variable_any changed_;
    std::vector<QString> lines_;
};

// Notes its preparation and run; a run can wait for another probe's preparation, and a
// preparation can hold until the scan is cancelled.
class PreparingProbe final : public ScanProbe {
public:
    PreparingProbe(std::shared_ptr<Journal> journal, QString id, QString runAfter = {}, bool prepareHolds = false)
        : journal_(std::move(journal)), id_(std::move(id)), runAfter_(std::move(runAfter)), prepareHolds_(prepareHolds)
    {
    }
    GroupMetadata metadata() const override { return metadataFor(id_); }
    // Notes the start first, so a test or another probe can see that preparation began even while
    // it holds.
    void prepare(const ProbeContext& context) const override
    {
        journal_->note("prepare:" + id_);
        if (prepareHolds_) {
            // No one ever notes "never", so this returns only when the scan's stop is requested or
            // patience ends; "prepared" is noted after either.
            journal_->waitFor("never", context.stop);
            journal_->note("prepared:" + id_);
        }
    }
    ProbeResult run(const ProbeContext& context) const override
    {
        // A run that must wait for another line and misses it notes "gave up" and still runs, so
        // the journal shows the broken order instead of the test hanging.
        if (!runAfter_.isEmpty() && !journal_->waitFor(runAfter_, context.stop)) journal_->note("gave up:" + id_);
        journal_->note("run:" + id_);
        return {};
    }

private:
    std::shared_ptr<Journal> journal_;
    QString id_;
    QString runAfter_;
    bool prepareHolds_;
};

struct Scene {
    // Shared with each probe, so the journal outlives the engine's threads however they end.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::FakeCommandRunner> runner = std::make_shared<test::FakeCommandRunner>();
    test::TempHome home;

    // Builds a ScanEngine over the scene's clock, runner and temporary home with a
    // DiskSizeCalculator; ids, when given, limit the scan to those probe ids.
    ScanEngine engine(std::vector<std::shared_ptr<const ScanProbe>> probes, qint64 maxConcurrency,
                      std::optional<QSet<QString>> ids = std::nullopt) const
    {
        ScanEngine::Services services;
        services.clock = clock;
        services.runner = runner;
        return ScanEngine(std::move(probes), std::make_shared<DiskSizeCalculator>(), SignificanceEngine(clock),
                          maxConcurrency, std::move(ids), QSet<QString>{}, HomePlaces{home.path(), {}}, services);
    }
    // Starts a scan that posts directly and ignores every delta; the tests read the journal
    // instead.
    static StreamHandle start(const ScanEngine& engine)
    {
        return engine.scan(directPoster(), [](ScanDelta) {});
    }
};

}  // namespace

TEST(ScanPreparation, EveryChosenProbeIsPreparedOnceBeforeItsTurn)
{
    Scene scene;
    // One probe at a time: "first" can end only once "last", still queued, has been prepared.
    const ScanEngine engine = scene.engine({std::make_shared<PreparingProbe>(scene.journal, "first", "prepare:last"),
                                            std::make_shared<PreparingProbe>(scene.journal, "skipped"),
                                            std::make_shared<PreparingProbe>(scene.journal, "last")},
                                           1, QSet<QString>{"first", "last"});
    // wait blocks until the scan has ended, so the journal is complete when it is read.
    Scene::start(engine).wait();

    const auto lines = scene.journal->lines();
    // Had "first" given up, "prepare:last" would have come only after its wait ran out, not while
    // "last" was still queued behind it.
    EXPECT_FALSE(scene.journal->has("gave up:first"));
    EXPECT_FALSE(scene.journal->has("prepare:skipped"));
    EXPECT_FALSE(scene.journal->has("run:skipped"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "prepare:first"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "prepare:last"), 1);
    // Compares positions: "prepare:last" must come before "run:first", so a queued probe is
    // prepared before the running one finishes.
    EXPECT_LT(std::find(lines.begin(), lines.end(), "prepare:last") - lines.begin(),
              std::find(lines.begin(), lines.end(), "run:first") - lines.begin());
    EXPECT_TRUE(scene.journal->has("run:last"));
}

TEST(ScanPreparation, ACancelledScanEndsOnlyAfterItsPreparations)
{
    Scene scene;
    const ScanEngine engine =
        scene.engine({std::make_shared<PreparingProbe>(scene.journal, "holds", "never", true)}, 1);
    StreamHandle handle = Scene::start(engine);
    // An empty stop_token never stops, so this waits at most patience for the preparation to
    // begin.
    ASSERT_TRUE(scene.journal->waitFor("prepare:holds", {}));

    // Requests the stop that wakes the held preparation, then waits for the scan to end.
    handle.cancelAndWait();

    // The preparation borrows the scan's context: the scan's thread ends after it.
    EXPECT_TRUE(scene.journal->has("prepared:holds"));
}

TEST(ScanPreparation, EachScanLocatesTheDockerToolOnceForItsThreeProbes)
{
    Scene scene;
    auto tool = std::make_shared<test::FakeCommandRunner>();
    // Neither place exists, so every look for the tool finds nothing.
    const QStringList locations = {"/nonexistent/a/docker", "/nonexistent/b/docker"};
    const DockerTooling tooling{tool, locations, std::chrono::seconds(5)};
    const ScanEngine engine = scene.engine(
        {std::make_shared<DockerImagesProbe>(metadataFor("docker.images"), DockerBinaryProvider{}, tooling),
         std::make_shared<DockerVolumesProbe>(metadataFor("docker.volumes"), DockerBinaryProvider{}, tooling),
         std::make_shared<DockerBuildCacheProbe>(metadataFor("docker.buildcache"), DockerBinaryProvider{}, tooling)},
        3);

    // Calls pile up across scans on one engine, so after scan 2 the expected list is a, b, a, b:
    // four info calls, one pair per scan.
    for (std::size_t scan = 1; scan <= 2; ++scan) {
        Scene::start(engine).wait();
        // No tool answers, so each place is asked once per scan, whichever probe or
        // preparation asked.
        std::vector<test::FakeCommandRunner::Call> expected;
        for (std::size_t i = 0; i < scan; ++i) {
            for (const QString& location : locations) expected.push_back({location, {"info"}});
        }
        EXPECT_EQ(tool->calls(), expected);
    }
}

namespace {

// Sizes one folder, as a cache's own probe and the discovery of its parent's children both do.
class SizingOneFolder final : public ScanProbe {
public:
    SizingOneFolder(QString id, QString folder) : id_(std::move(id)), folder_(std::move(folder)) {}
    GroupMetadata metadata() const override { return metadataFor(id_); }
    // Measures the folder through the scan's shared size service and returns the byte count as the
    // only message of its result, which the final report lists among its errors.
    ProbeResult run(const ProbeContext& context) const override
    {
        const qint64 bytes = context.size->size(folder_, true, context.stop);
        return ProbeResult{std::nullopt, {QString::number(bytes)}};
    }

private:
    QString id_;
    QString folder_;
};

// Counts the measurements that reach it.
class CountedSizes final : public SizeCalculating {
public:
    // Returns the url's own size() as the byte count, which the test compares with pip.size(), and
    // counts the call; the counter is atomic because probes run on several threads.
    qint64 size(const FileUrl& url, bool, std::stop_token = {}) const override { return ++count_, url.size(); }
    qint64 linkAwareSize(const FileUrl& url, std::stop_token = {}) const override { return ++count_, url.size(); }
    int count() const { return count_; }

private:
    mutable std::atomic<int> count_{0};
};

}  // namespace

TEST(ScanSharing, ProbesOfOneScanSizingOneFolderShareOneMeasurement)
{
    Scene scene;
    // A counting calculator in place of DiskSizeCalculator, to see how many measurements a scan
    // makes.
    auto sizes = std::make_shared<CountedSizes>();
    const QString pip = scene.home.at("Library/Caches/pip");
    ScanEngine::Services services;
    services.clock = scene.clock;
    services.runner = scene.runner;
    // Both probes size the same folder and two may run at once, so they could race to measure it.
    const ScanEngine engine({std::make_shared<SizingOneFolder>("cache.pip", pip),
                             std::make_shared<SizingOneFolder>("discover.caches", pip)},
                            sizes, SignificanceEngine(scene.clock), 2, std::nullopt, QSet<QString>{},
                            HomePlaces{scene.home.path(), {}}, services);
    for (int scan = 1; scan <= 2; ++scan) {
        std::optional<ScanReport> report;
        engine
            .scan(directPoster(),
                  [&](ScanDelta delta) {
                      // Keeps the report carried by the Finalize delta.
                      if (auto* last = std::get_if<Finalize>(&delta)) report = last->report;
                  })
            .wait();
        ASSERT_TRUE(report);
        // Both probes report the same byte count, taken from the one shared measurement.
        EXPECT_EQ(report->errors, (std::vector<QString>(2, QString::number(pip.size()))));
        // count accumulates across scans, so scan 1 expects 1 and scan 2 expects 2: the
        // measurement is shared within a scan but made again for the next.
        EXPECT_EQ(sizes->count(), scan);  // one measurement per scan
    }
}
