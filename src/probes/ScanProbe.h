#pragma once

#include "model/CleanupGroup.h"
#include "model/SkippedNames.h"
#include "platform/FolderListing.h"
#include "platform/Locations.h"
#include "probes/CommandRunning.h"
#include "probes/SizeCalculating.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace vessa {

class ScanMemo;
class SharedWalks;

struct ProbeContext {
    FileUrl home;
    // The scan's application folders: "/Applications", then home + "/Applications".
    QStringList applicationFolders;
    QSet<QString> installedBundleIDs;
    QDateTime now;
    std::shared_ptr<const SizeCalculating> size;
    QSet<QString> claimedPaths;
    QSet<QString> demotedPaths;
    std::shared_ptr<const CommandRunning> runner;
    // The scan's cancellation: probes run on worker threads and check it where they loop.
    std::stop_token stop;
    // The scan's own sizing threads (never the global pool); null sizes on the calling thread.
    std::shared_ptr<QThreadPool> sizingPool;
    // Where the named places lie on this system; null means the standard places under home.
    std::shared_ptr<const Locations> locations;
    // Answers the scan's probes share (a tool located once for all); null: each probe works
    // out its own.
    std::shared_ptr<ScanMemo> memo;
    // The folder walks the scan's file index and sizings share; null: none shared.
    std::shared_ptr<SharedWalks> walks;
};

// The context's locations, or the standard ones of its home folder.
Locations locationsOf(const ProbeContext& context);

struct ProbeResult {
    std::optional<CleanupGroup> group;
    std::vector<QString> errors;
    // Entries the probe's listings left out because their names are not valid text.
    SkippedNames skippedNames = {};

    friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
    static const ProbeResult& empty();
};

class ScanProbe {
public:
    virtual ~ScanProbe() = default;
    virtual GroupMetadata metadata() const = 0;
    // Never throws; runs on one of the scan's worker threads.
    virtual ProbeResult run(const ProbeContext& context) const = 0;
    // Work run() will need that can begin before the probe's turn comes (a tool located, a
    // folder tree walked), kept where run() finds it (the context's memo, a shared index).
    // Called once per scan as the scan starts, on a thread of its own, side by side with
    // other probes' preparations and runs; returns at once when another probe has begun the
    // same work. Never throws; ends soon once the context's token is stopped.
    virtual void prepare(const ProbeContext& /*context*/) const {}
    // Tells the context's shared walks which folders run() will measure that the file index
    // may reach too, so that each is walked once for both. Called once per scan for every
    // probe, one after another, before any preparation or run: it only looks, never measures.
    virtual void expectMeasurements(const ProbeContext& /*context*/) const {}
};

// Sized items to a result: items of 0 bytes or less go, the rest sorted largest first
// (stable), no group when nothing is left.
ProbeResult makeResult(const GroupMetadata& metadata, std::vector<ScannableItem> items, std::vector<QString> errors);
CleanupGroup makeGroup(const GroupMetadata& metadata, std::vector<ScannableItem> items);
// The direct entries of folder (FolderListing::list); those whose names are not valid text are
// left out and counted under the folder in skipped.
std::optional<std::vector<FolderEntry>> listFolder(const QString& folder, bool includeHidden, SkippedNames& skipped);
// The result with the entries its listings left out for their names: kept by folder, and said
// in a message when there were any.
ProbeResult withSkippedNames(ProbeResult result, const SkippedNames& skipped);
QString itemCountSubtitle(const GroupMetadata& metadata, qint64 count);
// "Archive.DMG" → "dmg"; "" for names without one ("README", "notes.", ".profile").
QString nameExtension(const QString& name);

}  // namespace vessa
