#include "engine/ScanEngine.h"

#include "engine/GroupConsolidation.h"
#include "model/DemotedPathsStore.h"
#include "model/LocalizedTitles.h"
#include "platform/services/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/SharedWalks.h"
#include "probes/ScanMemo.h"
#include "probes/ScanSizeMemo.h"
#include "probes/SystemCommandRunner.h"

#include <QDir>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vessa {

namespace {

// Everything a scan needs, copied out of the engine so that the scan outlives it.
struct ScanSetup {
    std::vector<std::shared_ptr<const ScanProbe>> probes;
    std::shared_ptr<const SizeCalculating> size;
    SignificanceEngine significanceEngine;
    qint64 maxConcurrency = 0;
    std::optional<QSet<QString>> demotedPaths;
    HomePlaces places;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<const CommandRunning> runner;
    std::shared_ptr<const Locations> locations;
    std::function<void()> onScanEnded;
};

// Probe results in completion order, handed from the probe threads to the coordinator.
class ResultQueue {
public:
    void push(ProbeResult result)
    {
        {
            std::lock_guard lock(mutex_);
            results_.push_back(std::move(result));
        }
        arrived_.notify_one();
    }

    // The next result; nothing once the scan is cancelled, even with results waiting.
    std::optional<ProbeResult> next(const std::stop_token& stop)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, stop, [&] { return !results_.empty(); });
        if (stop.stop_requested() || results_.empty()) return std::nullopt;
        ProbeResult result = std::move(results_.front());
        results_.pop_front();
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any arrived_;
    std::deque<ProbeResult> results_;
};

// Threads made once per process and kept: a scan that made its own each time spent more on
// making and unmaking them than on many of its probes.
QThreadPool& keptPool(QThreadPool& pool, int atLeast)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    pool.setExpiryTimeout(-1);
    if (pool.maxThreadCount() < atLeast) pool.setMaxThreadCount(atLeast);
    return pool;
}

// The pools are never destroyed: a scan still running when the process exits may reach them
// after static objects are gone.
QThreadPool& probePool(int atLeast)
{
    static QThreadPool* const pool = new QThreadPool;
    return keptPool(*pool, atLeast);
}

// Preparations wait on a tool or a walk most of their time; a few threads let the long ones
// (the file index's walk, a tool's first answer) run side by side.
QThreadPool& preparationPool()
{
    static QThreadPool* const pool = new QThreadPool;
    return keptPool(*pool, ScanEngine::preparationThreads);
}

std::shared_ptr<QThreadPool> sizingPool()
{
    // Shared without being owned: the pool lives as long as the process.
    static QThreadPool* const pool = new QThreadPool;
    return std::shared_ptr<QThreadPool>(std::shared_ptr<QThreadPool>(), &keptPool(*pool, ScanEngine::sizingThreads));
}

// Counts the probes of one scan that have not ended, so that the scan can wait for its own
// probes on threads it shares with other scans.
class Outstanding {
public:
    void add()
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void done()
    {
        std::lock_guard lock(mutex_);
        if (--count_ == 0) ended_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int count_ = 0;
};

ProbeContext makeContext(const ScanSetup& setup, std::stop_token stop)
{
    ProbeContext context;
    context.home = setup.places.home;
    context.applicationFolders = setup.places.applicationFolders;
    context.installedBundleIDs = ScanEngine::installedBundleIDs(setup.places.applicationFolders);
    context.now = setup.clock->now();
    // One scan measures a folder once, however many of its probes size it, and lists it once
    // for the file index and the sizings together.
    context.walks = std::make_shared<SharedWalks>();
    if (setup.size) context.size = std::make_shared<ScanSizeMemo>(setup.size, context.walks);
    context.claimedPaths = ScanEngine::claimedPaths();
    context.demotedPaths = setup.demotedPaths
                               ? *setup.demotedPaths
                               : DemotedPathsStore(DemotedPathsStore::defaultFileURL(), setup.places.home).load();
    context.runner = setup.runner;
    context.stop = std::move(stop);
    context.sizingPool = sizingPool();
    context.locations =
        setup.locations ? setup.locations : std::make_shared<const Locations>(setup.places, Locations::Environment{});
    context.memo = std::make_shared<ScanMemo>();
    return context;
}

void prepareProbe(const ScanProbe& probe, const ProbeContext& context)
{
    if (context.stop.stop_requested()) return;
    // A preparation that breaks its promise not to throw leaves the work to the probe's run.
    try {
        probe.prepare(context);
    } catch (...) {
    }
}

void expectMeasurements(const ScanProbe& probe, const ProbeContext& context)
{
    try {
        probe.expectMeasurements(context);
    } catch (...) {
    }
}

ProbeResult runProbe(const ScanProbe& probe, const ProbeContext& context)
{
    // A probe that breaks its promise not to throw counts as one that found nothing, so
    // that the scan still accounts for it and ends.
    try {
        return probe.run(context);
    } catch (...) {
        return ProbeResult{};
    }
}

void runScan(const ScanSetup& setup, const StreamSink<ScanDelta>& sink)
{
    const std::stop_token& stop = sink.token();
    ProbeContext context = makeContext(setup, stop);

    const std::size_t total = setup.probes.size();
    const std::size_t inFlightLimit =
        setup.maxConcurrency < 1 ? 0 : static_cast<std::size_t>(std::min<qint64>(setup.maxConcurrency, qint64(total)));
    QThreadPool& probeThreads = probePool(static_cast<int>(std::max<std::size_t>(1, inFlightLimit)));
    ResultQueue results;
    Outstanding probesRunning;

    // What a probe can begin before its turn (the file index's walk, a tool's lookup) begins
    // now, beside the first probes, instead of after the probes ahead of it in the registry.
    for (const auto& probe : setup.probes) {
        if (stop.stop_requested()) break;
        expectMeasurements(*probe, context);
    }
    QThreadPool& preparations = preparationPool();
    for (const auto& probe : setup.probes) {
        probesRunning.add();
        preparations.start([&context, &probesRunning, probe] {
            prepareProbe(*probe, context);
            probesRunning.done();
        });
    }

    std::size_t nextProbe = 0;
    std::size_t running = 0;
    auto startNext = [&] {
        const auto& probe = setup.probes[nextProbe++];
        const QString id = probe->metadata().id;
        sink.send(ProbeStarted{id, LocalizedTitles::probeTitle(id)});
        ++running;
        probesRunning.add();
        probeThreads.start([&results, &context, &probesRunning, probe] {
            results.push(runProbe(*probe, context));
            probesRunning.done();
        });
    };
    while (nextProbe < inFlightLimit && !stop.stop_requested()) startNext();

    std::vector<CleanupGroup> groups;
    std::vector<QString> messages;
    qint64 finished = 0;
    // What the groups received so far hold, each place (and each hard-linked file) once.
    GroupConsolidation::SortedItemPaths received;
    qint64 bytesIndexed = 0;
    qint64 candidatesFound = 0;
    while (running > 0) {
        std::optional<ProbeResult> result = results.next(stop);
        if (!result) break;
        --running;
        ++finished;
        messages.insert(messages.end(), result->errors.begin(), result->errors.end());
        ScanProgress progress;
        if (result->group) {
            groups.push_back(*result->group);
            GroupConsolidation::addItemPaths(received, *result->group);
            bytesIndexed = GroupConsolidation::distinctBytes(received);
            candidatesFound += static_cast<qint64>(result->group->items.size());
            progress.currentPath = result->group->title;
        }
        progress.directoriesVisited = finished;
        progress.bytesIndexed = bytesIndexed;
        progress.candidatesFound = candidatesFound;
        progress.estimatedFraction = std::min(0.99, static_cast<double>(finished) / static_cast<double>(total));
        sink.send(ProbeFinished{std::move(result->group), std::move(progress), result->skippedNames});
        if (nextProbe < total && !stop.stop_requested()) startNext();
    }

    // Probes and preparations still running have seen the token; they borrow the context, so
    // they end first. Each probe waits for the sizings it started.
    probesRunning.wait();

    // A cancelled scan still reports over what it received; the stream drops it, as the
    // consumer that cancelled wants nothing more.
    sink.send(
        Finalize{setup.significanceEngine.makeReport(std::move(groups), std::move(messages), setup.clock->now())});
    sink.finish();
}

}  // namespace

ScanEngine::ScanEngine(std::vector<std::shared_ptr<const ScanProbe>> probes,
                       std::shared_ptr<const SizeCalculating> size, SignificanceEngine significanceEngine,
                       qint64 maxConcurrency, std::optional<QSet<QString>> probeIDsToRun,
                       std::optional<QSet<QString>> demotedPaths, HomePlaces places, Services services)
    : probes_(std::move(probes)),
      size_(std::move(size)),
      significanceEngine_(std::move(significanceEngine)),
      maxConcurrency_(maxConcurrency),
      probeIDsToRun_(std::move(probeIDsToRun)),
      demotedPaths_(std::move(demotedPaths)),
      places_(std::move(places)),
      services_(std::move(services))
{
    if (!services_.clock) services_.clock = SystemClock::shared();
    if (!services_.runner) services_.runner = std::make_shared<SystemCommandRunner>();
}

std::vector<std::shared_ptr<const ScanProbe>> ScanEngine::activeProbes() const
{
    if (!probeIDsToRun_) return probes_;
    std::vector<std::shared_ptr<const ScanProbe>> chosen;
    for (const auto& probe : probes_) {
        if (probeIDsToRun_->contains(probe->metadata().id)) chosen.push_back(probe);
    }
    return chosen;
}

QSet<QString> ScanEngine::activeProbeIDs() const
{
    QSet<QString> ids;
    for (const auto& probe : activeProbes()) ids.insert(probe->metadata().id);
    return ids;
}

StreamHandle ScanEngine::scan(Poster poster, std::function<void(ScanDelta)> onEvent,
                              std::function<void()> onFinished) const
{
    std::stop_source source;
    StreamSink<ScanDelta> sink(std::move(poster), std::move(onEvent), source.get_token(), std::move(onFinished));
    ScanSetup setup{activeProbes(),
                    size_,
                    significanceEngine_,
                    maxConcurrency_,
                    demotedPaths_,
                    places_,
                    services_.clock,
                    services_.runner,
                    services_.locations,
                    services_.onScanEnded};
    // The coordinator owns everything it uses, so the engine need not outlive it; the handle
    // holds its thread, so that the owner can cancel and wait until every thread of the scan
    // has ended.
    std::thread coordinator([setup = std::move(setup), sink = std::move(sink)] {
        runScan(setup, sink);
        if (setup.onScanEnded) setup.onScanEnded();
    });
    return StreamHandle(std::move(source), std::move(coordinator));
}

QSet<QString> ScanEngine::installedBundleIDs() const
{
    return installedBundleIDs(places_.applicationFolders);
}

QSet<QString> ScanEngine::installedBundleIDs(const QStringList& applicationFolders)
{
    QSet<QString> ids;
    for (const QString& folder : applicationFolders) {
        // Hidden entries are skipped; an unreadable folder lists nothing.
        const QStringList entries = QDir(folder).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& entry : entries) {
            if (!entry.endsWith(QLatin1String(".app"), Qt::CaseSensitive) || entry.size() <= 4) continue;
            if (const auto id = BundleInfo::bundleIdentifier(folder + QLatin1Char('/') + entry)) ids.insert(*id);
        }
    }
    return ids;
}

}  // namespace vessa
