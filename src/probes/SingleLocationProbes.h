#pragma once

#include "platform/FolderListing.h"
#include "probes/ParallelSizing.h"
#include "probes/ScanProbe.h"

#include <optional>
#include <vector>

// What the probes that look in one known place of the home folder share.
namespace vessa::SingleLocationProbes {

// The home folder with a relative path appended.
FileUrl location(const ProbeContext& context, const QString& relativePath);

// The one item for a whole folder, keyed by its path.
ScannableItem wholeFolderItem(const FileUrl& folder, qint64 size);

// The folder measured as a whole (links followed by du where the chain allows); an item
// when it measures at least 1 byte.
std::optional<ScannableItem> measuredFolder(const FileUrl& folder, const ProbeContext& context);

// A candidate for the parallel sizing: a folder measured preferring du, keyed by its path.
ParallelSizeInput folderCandidate(const FileUrl& url);

// A probe whose place is one folder measured as a whole; a missing or empty folder gives no group.
ProbeResult runWholeFolder(const GroupMetadata& metadata, const ProbeContext& context, const QString& relativePath);

// A probe whose candidates come from listing one folder, sized in parallel; a missing or
// unreadable folder gives no group. candidatesOf turns the listing into candidates.
template <typename CandidatesOf>
ProbeResult runListing(const GroupMetadata& metadata, const ProbeContext& context, const QString& relativePath,
                       bool includeHidden, CandidatesOf&& candidatesOf);

std::optional<std::vector<FolderEntry>> listLocation(const FileUrl& folder, bool includeHidden);

template <typename CandidatesOf>
ProbeResult runListing(const GroupMetadata& metadata, const ProbeContext& context, const QString& relativePath,
                       bool includeHidden, CandidatesOf&& candidatesOf)
{
    const FileUrl folder = location(context, relativePath);
    const std::optional<std::vector<FolderEntry>> entries = listLocation(folder, includeHidden);
    if (!entries) return ProbeResult::empty();
    const std::vector<ParallelSizeInput> candidates = candidatesOf(folder, *entries);
    return makeResult(metadata, sizeInParallel(candidates, context), {});
}

}  // namespace vessa::SingleLocationProbes
