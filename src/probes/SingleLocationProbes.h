#pragma once

#include "platform/FolderListing.h"
#include "probes/ParallelSizing.h"
#include "probes/ScanProbe.h"

#include <QStringList>

#include <optional>
#include <vector>

// What the probes that look in one known place of the home folder share.
namespace vessa::SingleLocationProbes {

// The folders to look in for a place named relative to the home folder (see Locations).
QStringList locations(const ProbeContext& context, const QString& relativePath);

// The one item for a whole folder, keyed by its path.
ScannableItem wholeFolderItem(const FileUrl& folder, qint64 size);

// The folder measured as a whole (links followed by du where the chain allows); an item
// when it measures at least 1 byte.
std::optional<ScannableItem> measuredFolder(const FileUrl& folder, const ProbeContext& context);

// A candidate for the parallel sizing: a folder measured preferring du, keyed by its path.
ParallelSizeInput folderCandidate(const FileUrl& url);

// The measured folder of each location of the place that exists and is not empty.
std::vector<ScannableItem> measuredLocations(const ProbeContext& context, const QString& relativePath);

// A probe whose place is a folder measured as a whole, one item for each of its locations that
// exists and is not empty; none gives no group.
ProbeResult runWholeFolder(const GroupMetadata& metadata, const ProbeContext& context, const QString& relativePath);

// A probe whose candidates come from listing a folder at each of its locations, sized in
// parallel; a missing or unreadable folder adds nothing. candidatesOf turns a listing into
// candidates.
template <typename CandidatesOf>
ProbeResult runListing(const GroupMetadata& metadata, const ProbeContext& context, const QString& relativePath,
                       bool includeHidden, CandidatesOf&& candidatesOf);

// Entries whose names are not valid text are left out and counted in skipped.
std::optional<std::vector<FolderEntry>> listLocation(const FileUrl& folder, bool includeHidden, SkippedNames& skipped);

template <typename CandidatesOf>
std::vector<ParallelSizeInput> listedCandidates(const ProbeContext& context, const QString& relativePath,
                                                bool includeHidden, CandidatesOf&& candidatesOf, SkippedNames& skipped)
{
    std::vector<ParallelSizeInput> candidates;
    for (const FileUrl& folder : locations(context, relativePath)) {
        const std::optional<std::vector<FolderEntry>> entries = listLocation(folder, includeHidden, skipped);
        if (!entries) continue;
        for (ParallelSizeInput& candidate : candidatesOf(folder, *entries)) candidates.push_back(std::move(candidate));
    }
    return candidates;
}

template <typename CandidatesOf>
ProbeResult runListing(const GroupMetadata& metadata, const ProbeContext& context, const QString& relativePath,
                       bool includeHidden, CandidatesOf&& candidatesOf)
{
    SkippedNames skipped;
    std::vector<ParallelSizeInput> candidates =
        listedCandidates(context, relativePath, includeHidden, candidatesOf, skipped);
    return withSkippedNames(makeResult(metadata, sizeInParallel(candidates, context), {}), skipped);
}

// Tells the scan's shared walks the folders runListing would measure.
template <typename CandidatesOf>
void expectListing(const ProbeContext& context, const QString& relativePath, bool includeHidden,
                   CandidatesOf&& candidatesOf)
{
    SkippedNames skipped;
    if (context.walks)
        expectToMeasure(listedCandidates(context, relativePath, includeHidden, candidatesOf, skipped), context);
}

}  // namespace vessa::SingleLocationProbes
