// Scan driving: starting, cancelling and closing a scan, and folding its events into the list.
#include "viewmodels/CleanupViewModel.h"

#include "ai/EnrichmentStore.h"
#include "engine/ProbeFingerprinting.h"
#include "engine/SignificanceEngine.h"
#include "engine/ValidationMerge.h"
#include "probes/BoundedSizeCalculator.h"
#include "probes/DiskSizeCalculator.h"
#include "probes/ProbeRegistry.h"
#include "probes/SizingConcurrencyLimiter.h"
#include "viewmodels/ReleaseAside.h"
#include "viewmodels/ReviewMoves.h"

#include <algorithm>

namespace vessa {

namespace {

constexpr qint64 maxConcurrentProbes = 5;
constexpr qint64 maxConcurrentSizings = 10;

}  // namespace

// One accepted scan. Its continuations check that it is still the current scan, so a
// cancelled scan's late answers never reach a newer one.
struct CleanupViewModel::ScanRun {
    quint64 generation = 0;
    bool incremental = false;
    std::function<void()> onEnded;
    // Cancelling it stops the probes and every sizing they started.
    StreamHandle stream;
    bool finalizeStarted = false;
    bool finalizeDone = false;
    bool streamEnded = false;
    // The groups streamed in so far, each id once, over the list the scan began with. The list
    // shown is worked out from them on a worker, one at a time: a burst of groups costs the main
    // thread one change of list, never one consolidation of the whole list per group.
    std::vector<CleanupGroup> streamed;
    quint64 streamedRevision = 0;  // one more for every group streamed in
    quint64 shownRevision = 0;     // what the list shown was worked out from
    bool workingOut = false;
    SkippedNames skippedNames;  // by the probes finished so far

    void end()
    {
        if (auto done = std::exchange(onEnded, {})) done();
    }
};

void CleanupViewModel::startScan(bool incremental, std::function<void()> onEnded)
{
    // A demonstration shows its samples: a scan would put the real home's files in their place.
    if (isDemonstration_) {
        if (onEnded) onEnded();
        return;
    }
    if (isRestoring_) {
        waitForRestore(incremental, std::move(onEnded));
        return;
    }
    if (phase_.isBusy()) {
        if (onEnded) onEnded();
        return;
    }
    cancelScan();
    setPhase(CleanupPhase::scanning());
    setCleanupMessage(std::nullopt);

    auto run = std::make_shared<ScanRun>();
    run->generation = ++scanGeneration_;
    run->incremental = incremental;
    run->onEnded = std::move(onEnded);
    scanRun_ = run;

    beginScan(incremental);
    run->streamed = groups();
    if (!didLoadEnrichmentCache_) {
        enrichmentStore_->load();
        didLoadEnrichmentCache_ = true;
    }
    const ScanEngine engine = makeScanEngine(incremental);
    if (incremental) validationRanProbeIDs_ = engine.activeProbeIDs();
    run->stream = engine.scan(
        queuedPoster(this), [this, run](ScanDelta delta) { handleScanEvent(run, std::move(delta)); },
        [this, run] { handleScanStreamEnd(run); });
}

void CleanupViewModel::startFirstScan(std::function<void()> onEnded)
{
    if (isRestoring_) {
        waitForRestore(std::nullopt, std::move(onEnded));
        return;
    }
    startScan(didHydrateFromScanCache_, std::move(onEnded));
}

// Every scan asked for during the restore is one scan once it has ended: a full scan asked for
// makes it full, and each asker's onEnded runs when it ends.
void CleanupViewModel::waitForRestore(std::optional<bool> incremental, std::function<void()> onEnded)
{
    if (!pendingScan_) {
        pendingScan_ = PendingScan{incremental, std::move(onEnded)};
        return;
    }
    PendingScan& pending = *pendingScan_;
    if (incremental) pending.incremental = pending.incremental.value_or(true) && *incremental;
    if (onEnded) {
        pending.onEnded = [first = std::move(pending.onEnded), second = std::move(onEnded)] {
            if (first) first();
            second();
        };
    }
}

void CleanupViewModel::cancelScan()
{
    // A scan still waiting for the restore never starts.
    if (auto pending = std::exchange(pendingScan_, std::nullopt)) {
        if (pending->onEnded) pending->onEnded();
    }
    std::shared_ptr<ScanRun> run = std::exchange(scanRun_, nullptr);
    if (run) {
        // Whatever the engine still had on its way is not handed out after a cancel; what it
        // found stays listed.
        if (!run->finalizeStarted) {
            setScanWasPartial(true);
            showStreamedListNow(*run);
        }
        retireScan(*run);
    }
    if (phase_ == CleanupPhase::scanning()) setPhase(CleanupPhase::idle());
    if (scanPhase_ != ScanPhase::idle) setScanPhase(ScanPhase::idle);
    setScanProgress(std::nullopt);
    if (run) run->end();
}

// The scan's threads are waited for on a thread of their own, never on the main thread.
void CleanupViewModel::retireScan(ScanRun& run)
{
    run.stream.cancel();
    scanReaper_.async([stream = std::make_shared<StreamHandle>(std::move(run.stream))] { stream->wait(); });
}

bool CleanupViewModel::isCurrentScan(const std::shared_ptr<ScanRun>& run) const
{
    return run && scanRun_ == run;
}

void CleanupViewModel::beginScan(bool incremental)
{
    if (incremental) {
        validationCachedGroups_ = groups();
    } else {
        setGroups({});
        setFoundTotalBytes(0);
        setIndexedBytes(0);
        setAIDiscoveredURLs({});
        setPendingReviewCandidates({});
    }
    setScanWasPartial(false);
    setScanProgress(std::nullopt);
    setScanPhase(ScanPhase::scanning);
    setReviewMessage(std::nullopt);
    notificationPreviousRecoverableBytes_ = foundTotalBytes_;
    previousGroupIDs_.clear();
    for (const CleanupGroup& group : groups()) previousGroupIDs_.insert(group.id);
}

ScanEngine CleanupViewModel::makeScanEngine(bool incremental) const
{
    if (services_.scanEngineFactory) return services_.scanEngineFactory();
    auto probes = ProbeRegistry::allProbes();
    auto size = std::make_shared<BoundedSizeCalculator>(
        std::make_shared<DiskSizeCalculator>(), std::make_shared<SizingConcurrencyLimiter>(maxConcurrentSizings));
    std::optional<QSet<QString>> probeIDsToRun;
    if (incremental) {
        probeIDsToRun = ProbeFingerprinting::probeIDsNeedingRescan(
            cachedProbeFingerprints_, ProbeFingerprinting::currentFingerprints(probes, services_.places.home), probes);
    }
    ScanEngine::Services engineServices;
    engineServices.clock = services_.clock;
    engineServices.locations = services_.locations;
    // The engine never reads demoted-paths.json for the view model: the set is given, empty.
    return ScanEngine(std::move(probes), std::move(size), SignificanceEngine(services_.clock), maxConcurrentProbes,
                      std::move(probeIDsToRun), QSet<QString>{}, services_.places, std::move(engineServices));
}

void CleanupViewModel::handleScanEvent(const std::shared_ptr<ScanRun>& run, ScanDelta delta)
{
    if (!isCurrentScan(run)) return;
    if (const auto* started = std::get_if<ProbeStarted>(&delta)) {
        if (!scanProgress_) setScanProgress(ScanProgress{started->title, 0, indexedBytes_, 0, 0});
    } else if (auto* finished = std::get_if<ProbeFinished>(&delta)) {
        setScanProgress(finished->progress);
        setIndexedBytes(finished->progress.bytesIndexed);
        run->skippedNames.add(finished->skippedNames);
        if (finished->group) {
            const auto candidates = ScanReviewCandidate::fromDiscoverGroup(*finished->group);
            if (!candidates.empty()) {
                // A candidate found again replaces its earlier copy, so each URL is reviewed once.
                std::vector<ScanReviewCandidate> merged = pendingReviewCandidates_;
                ReviewMoves::mergeCandidates(merged, candidates);
                setPendingReviewCandidates(std::move(merged));
            }
            streamGroup(run, std::move(*finished->group));
        }
    } else if (auto* finalize = std::get_if<Finalize>(&delta)) {
        run->finalizeStarted = true;
        // An incremental scan runs every probe again too (none names the paths it depends on),
        // so the finished scan's count replaces the last one.
        setSkippedNameCount(run->skippedNames.total());
        finalizeScan(run, std::move(finalize->report));
    }
}

void CleanupViewModel::handleScanStreamEnd(const std::shared_ptr<ScanRun>& run)
{
    if (!isCurrentScan(run)) return;
    run->streamEnded = true;
    closeScanIfDone(run);
}

// A group found again takes its earlier copy's place.
void CleanupViewModel::streamGroup(const std::shared_ptr<ScanRun>& run, CleanupGroup group)
{
    const auto found = std::find_if(run->streamed.begin(), run->streamed.end(),
                                    [&group](const CleanupGroup& kept) { return kept.id == group.id; });
    if (found != run->streamed.end()) {
        *found = std::move(group);
    } else {
        run->streamed.push_back(std::move(group));
    }
    ++run->streamedRevision;
    workOutStreamedList(run);
}

// What the streamed groups show as: consolidated, ordered and indexed as a finished scan's
// list is, worked out off the main thread.
struct CleanupViewModel::StreamedList {
    std::vector<CleanupGroup> groups;
    std::shared_ptr<const ListIndex> index;
    quint64 revision = 0;
};

void CleanupViewModel::workOutStreamedList(const std::shared_ptr<ScanRun>& run)
{
    // The one under way is followed by another when it lands.
    if (run->workingOut) return;
    run->workingOut = true;
    finalizeQueue_.async([post = queuedPoster(this), self = this, run, groups = run->streamed,
                          revision = run->streamedRevision]() mutable {
        auto worked = std::make_shared<StreamedList>();
        if (!groups.empty()) worked->groups = SignificanceEngine().makeReport(std::move(groups), {}).groups;
        worked->index = std::make_shared<const ListIndex>(worked->groups);
        worked->revision = revision;
        // The poster drops the call once the model is gone, so self is only used while alive.
        post([self, run, worked] { self->takeStreamedList(run, std::move(*worked)); });
    });
}

void CleanupViewModel::takeStreamedList(const std::shared_ptr<ScanRun>& run, StreamedList worked)
{
    run->workingOut = false;
    // A finished scan's list, or a cancel's, takes the place of what was streamed.
    if (!isCurrentScan(run) || run->finalizeStarted || worked.revision <= run->shownRevision) return;
    run->shownRevision = worked.revision;
    releaseAside(replaceList(std::move(worked.groups), std::move(worked.index)));
    setFoundTotalBytes(totalBytes());
    if (run->streamedRevision > run->shownRevision) workOutStreamedList(run);
}

// The streamed groups not shown yet, shown at once: a scan that stops before its end keeps what
// it found.
void CleanupViewModel::showStreamedListNow(ScanRun& run)
{
    if (run.streamedRevision <= run.shownRevision) return;
    run.shownRevision = run.streamedRevision;
    std::vector<CleanupGroup> shown;
    if (!run.streamed.empty()) shown = SignificanceEngine(services_.clock).makeReport(run.streamed, {}).groups;
    setGroups(std::move(shown));
    setFoundTotalBytes(totalBytes());
}

// What a finished scan's list becomes, worked out off the main thread.
struct CleanupViewModel::FinishedList {
    std::vector<CleanupGroup> arrived;  // as the scan left it: what the ratings are seeded from
    std::vector<CleanupGroup> groups;   // consolidated and ordered, as the list shows it
    std::shared_ptr<const ListIndex> index;  // of groups
};

// The scan's list is consolidated, ordered and indexed on a worker, so that the main thread
// only takes the result over; the closing steps wait for it.
void CleanupViewModel::finalizeScan(const std::shared_ptr<ScanRun>& run, ScanReport report)
{
    setScanPhase(ScanPhase::finalizing);
    std::vector<CleanupGroup> arrived =
        run->incremental
            ? ValidationMerge::mergeRescannedGroups(validationCachedGroups_, report.groups, validationRanProbeIDs_)
            : std::move(report.groups);
    finalizeQueue_.async([post = queuedPoster(this), self = this, run, arrived = std::move(arrived),
                          date = std::move(report.date)]() mutable {
        auto finished = std::make_shared<FinishedList>();
        if (!arrived.empty()) finished->groups = SignificanceEngine().makeReport(arrived, {}, date).groups;
        finished->arrived = std::move(arrived);
        finished->index = std::make_shared<const ListIndex>(finished->groups);
        // The poster drops the call once the model is gone, so self is only used while alive.
        post([self, run, finished, date] { self->takeScanResult(run, std::move(*finished), date); });
    });
}

void CleanupViewModel::takeScanResult(const std::shared_ptr<ScanRun>& run, FinishedList finished,
                                      const QDateTime& date)
{
    // A scan cancelled or replaced meanwhile leaves the list as it was.
    if (!isCurrentScan(run)) return;
    enrichmentStore_->seedHeuristics(finished.arrived);
    // What the list no longer needs is freed off the main thread: on a large list that takes a while.
    releaseAside(replaceList(std::move(finished.groups), std::move(finished.index)), std::move(finished.arrived));
    setFoundTotalBytes(totalBytes());
    setLastScanDate(date);
    setScanProgress(std::nullopt);
    refreshProbeFingerprints();
    persistScanCache();
    // The alerts wait for the scan's end and never hold it.
    run->finalizeDone = true;
    closeScanIfDone(run);
}

void CleanupViewModel::refreshProbeFingerprints()
{
    if (services_.scanEngineFactory) return;
    cachedProbeFingerprints_ =
        ProbeFingerprinting::currentFingerprints(ProbeRegistry::allProbes(), services_.places.home);
}

// The closing steps wait for both the stream's end and, after a finalize, its closing work.
void CleanupViewModel::closeScanIfDone(const std::shared_ptr<ScanRun>& run)
{
    if (!run->streamEnded || (run->finalizeStarted && !run->finalizeDone)) return;
    if (!run->finalizeStarted) showStreamedListNow(*run);
    scanRun_.reset();
    retireScan(*run);
    if (scanPhase_ != ScanPhase::idle) setScanPhase(ScanPhase::idle);
    if (run->incremental) {
        applyValidationSelection();
    } else {
        applyDefaultSelection();
    }
    startEnrichment();
    startReview();
    setPhase(CleanupPhase::idle());
    // Handed over once the scan has ended: a slow or silent notifier holds nothing up.
    if (run->finalizeStarted) sendScanNotifications();
    run->end();
}

}  // namespace vessa
