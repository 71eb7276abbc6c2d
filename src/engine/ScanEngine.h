#pragma once

#include "engine/SignificanceEngine.h"
#include "model/CleanupGroup.h"
#include "model/ScanEvents.h"
#include "platform/HomePlaces.h"
#include "platform/Stream.h"
#include "probes/ScanProbe.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {

class Clock;
class CommandRunning;
class SizeCalculating;

// Runs one scan: builds the context every probe shares, runs the chosen probes with at most
// maxConcurrency in flight, streams each start and finish and ends with the report. A plain
// value: each scan() runs on its own coordinator thread with its own context and counters,
// and needs nothing of the engine once started. Probes and sizings run on threads made once
// per process and shared by every scan; a scan waits only for its own work.
class ScanEngine {
public:
    // What the scan reaches outside itself; empty fields take the production ones.
    struct Services {
        std::shared_ptr<const Clock> clock;            // the context's now and the report's date
        std::shared_ptr<const CommandRunning> runner;  // the context's runner; a SystemCommandRunner
        // Where the named places lie on this system; null: the standard places of the home folder.
        std::shared_ptr<const Locations> locations;
        // Called on the coordinator thread once every thread of the scan has stopped, whether
        // it finished or was cancelled.
        std::function<void()> onScanEnded;
    };

    // The most sizings of one scan that can proceed at once is the calculator's limiter;
    // the sizing threads are as many, so they never bound it more tightly.
    static constexpr int sizingThreads = 10;
    // Threads for the probes' preparations (ScanProbe::prepare), shared by every scan.
    static constexpr int preparationThreads = 3;

    // places: the home folder the probes look in and the application folders whose bundles
    // count as installed. demotedPaths: nothing reads the stored file (in places.home's data).
    ScanEngine(std::vector<std::shared_ptr<const ScanProbe>> probes, std::shared_ptr<const SizeCalculating> size,
               SignificanceEngine significanceEngine, qint64 maxConcurrency, std::optional<QSet<QString>> probeIDsToRun,
               std::optional<QSet<QString>> demotedPaths, HomePlaces places, Services services = {});

    // The probes to run, in registry order: all, or those whose group id is in probeIDsToRun.
    std::vector<std::shared_ptr<const ScanProbe>> activeProbes() const;
    QSet<QString> activeProbeIDs() const;

    // Starts the scan and returns at once. Every chosen probe is prepared as it starts (on the
    // preparation threads, beside the running probes), and the probes share one context whose
    // sizes and tool lookups are each made once per scan. Events reach onEvent through poster in order:
    // probeStarted before its probe runs, probeFinished in completion order, finalize last,
    // then onFinished. Cancelling or dropping the handle stops the scan: running probes and
    // every sizing and file-index walk they started see the context's token, no further probe
    // starts and nothing more reaches the consumer. The handle's wait() (and its destructor)
    // returns once every thread of the scan has ended.
    StreamHandle scan(Poster poster, std::function<void(ScanDelta)> onEvent,
                      std::function<void()> onFinished = {}) const;

    // Bundle ids of the "*.app" entries directly in the application folders.
    QSet<QString> installedBundleIDs() const;
    static QSet<QString> installedBundleIDs(const QStringList& applicationFolders);
    // No paths are claimed by one probe for another.
    static QSet<QString> claimedPaths() { return {}; }

private:
    std::vector<std::shared_ptr<const ScanProbe>> probes_;
    std::shared_ptr<const SizeCalculating> size_;
    SignificanceEngine significanceEngine_;
    qint64 maxConcurrency_ = 0;
    std::optional<QSet<QString>> probeIDsToRun_;
    std::optional<QSet<QString>> demotedPaths_;
    HomePlaces places_;
    Services services_;
};

}  // namespace vessa
