// vessa-scan --home DIR [--probe-times]: runs the whole probe registry over DIR as the
// application does (at most five probes and ten sizings at once; the XDG variables count when
// DIR is the user's own home) and prints the report as JSON on standard output; timing goes to
// standard error. It never deletes anything.

#include "engine/ScanEngine.h"
#include "engine/SignificanceEngine.h"
#include "model/Paths.h"
#include "platform/FolderListing.h"
#include "platform/HomePlaces.h"
#include "platform/Locations.h"
#include "platform/Stream.h"
#include "probes/BoundedSizeCalculator.h"
#include "probes/DiskSizeCalculator.h"
#include "probes/ProbeRegistry.h"
#include "probes/SizingConcurrencyLimiter.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>

using namespace vessa;

namespace {

// This is the probe concurrency given to ScanEngine; maxSizingsAtOnce bounds the
// SizingConcurrencyLimiter that wraps every disk sizing.
constexpr qint64 maxProbesAtOnce = 5;
constexpr qint64 maxSizingsAtOnce = 10;

int usage()
{
    // Exit code 2 marks a usage error, and main returns it for every bad argument.
    std::fprintf(stderr, "usage: vessa-scan --home DIR [--probe-times]\n");
    return 2;
}

nlohmann::ordered_json reportJson(const ScanReport& report)
{
    nlohmann::ordered_json groups = nlohmann::ordered_json::array();
    for (const CleanupGroup& group : report.groups) {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        // A group's byte total is summed here from its item sizes, not read from the report: items
        // of 100 and 50 give "bytes": 150.
        qint64 bytes = 0;
        for (const ScannableItem& item : group.items) {
            bytes += item.size;
            items.push_back({{"path", item.url.toStdString()},
                             {"size", item.size},
                             {"key", item.enrichmentKey.rawValue.toStdString()}});
        }
        groups.push_back({{"id", group.id.toStdString()}, {"bytes", bytes}, {"items", std::move(items)}});
    }
    nlohmann::ordered_json errors = nlohmann::ordered_json::array();
    for (const QString& error : report.errors) errors.push_back(error.toStdString());
    // ordered_json keeps keys in insertion order, so the output always lists foundTotalBytes,
    // groups and errors in that order.
    return {{"foundTotalBytes", report.foundTotalBytes}, {"groups", std::move(groups)}, {"errors", std::move(errors)}};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::optional<QString> home;
    bool probeTimes = false;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // --home consumes the following argument. A trailing --home falls through to usage, any
        // unknown argument ends in usage, and with a repeated --home the last one wins.
        if (arguments[i] == QLatin1String("--home") && i + 1 < arguments.size()) {
            // The raw argv bytes are decoded with QFile::decodeName, the file-name decoding,
            // before the path is standardized.
            home = Paths::standardize(QFile::decodeName(argv[++i]));
        } else if (arguments[i] == QLatin1String("--probe-times")) {
            probeTimes = true;
        } else {
            return usage();
        }
    }
    if (!home) return usage();
    // A relative path is refused even when it names an existing folder.
    if (!home->startsWith(QLatin1Char('/')) || !FolderListing::isFolder(*home)) {
        std::fprintf(stderr, "vessa-scan: %s is not a folder (give an absolute path)\n", qPrintable(*home));
        return 2;
    }

    const auto started = std::chrono::steady_clock::now();
    // Seconds since start, used for the per-probe timing lines and the closing summary.
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };

    auto size = std::make_shared<BoundedSizeCalculator>(std::make_shared<DiskSizeCalculator>(),
                                                        std::make_shared<SizingConcurrencyLimiter>(maxSizingsAtOnce));
    // The XDG variables describe this process's own home; another home gets the standard places.
    const HomePlaces places = HomePlaces::at(*home);
    // This compares the home of the places built for DIR with the home built from the environment.
    const bool ownHome = places.home == HomePlaces::fromEnvironment().home;
    ScanEngine::Services services;
    services.locations = std::make_shared<const Locations>(
        places, ownHome ? Locations::environmentSnapshot() : Locations::Environment{});
    const ScanEngine engine(ProbeRegistry::allProbes(), size, SignificanceEngine(), maxProbesAtOnce, std::nullopt,
                            QSet<QString>{}, places, std::move(services));

    // Guards report, startedAt and the timing output between the delta callback and main's final
    // read.
    std::mutex mutex;
    std::optional<ScanReport> report;
    std::promise<void> finished;
    std::map<QString, double> startedAt;
    // The handle stays in scope until main returns, which is after the wait below.
    StreamHandle handle = engine.scan(
        directPoster(),
        [&](ScanDelta delta) {
            std::lock_guard lock(mutex);
            if (auto* start = std::get_if<ProbeStarted>(&delta)) {
                startedAt[start->id] = seconds();
                if (probeTimes) std::fprintf(stderr, "%8.3f s  start   %s\n", seconds(), qPrintable(start->id));
            } else if (auto* done = std::get_if<ProbeFinished>(&delta)) {
                if (probeTimes) {
                    std::fprintf(stderr, "%8.3f s  finish  %s (%lld items so far)\n", seconds(),
                                 done->group ? qPrintable(done->group->id) : "(no group)",
                                 static_cast<long long>(done->progress.candidatesFound));
                }
            } else if (auto* last = std::get_if<Finalize>(&delta)) {
                // A Finalize delta carries the report; a later Finalize would replace an earlier
                // one.
                report = std::move(last->report);
            }
        },
        [&] { finished.set_value(); });
    // app.exec() is never called; main just blocks here until the finish callback fulfils the
    // promise.
    finished.get_future().wait();

    std::lock_guard lock(mutex);
    // A scan that finished without a Finalize delta exits with 1.
    if (!report) {
        std::fprintf(stderr, "vessa-scan: the scan ended without a report\n");
        return 1;
    }
    // Only the JSON goes to standard output; the summary goes to standard error, so standard
    // output can be parsed as it is.
    std::cout << reportJson(*report).dump() << '\n';
    std::fprintf(stderr, "vessa-scan: %zu groups, %lld bytes, %zu messages in %.3f s\n", report->groups.size(),
                 static_cast<long long>(report->foundTotalBytes), report->errors.size(), seconds());
    return 0;
}
