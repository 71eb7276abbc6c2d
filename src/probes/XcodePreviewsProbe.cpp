/*
 * For each entry directly under the derived-data folder, looks for a Previews folder inside it and
 * measures those that exist. The run and the expectation pass share one candidate rule, so both
 * work on the same set.
 */
#include "probes/XcodePreviewsProbe.h"

#include "platform/FolderListing.h"
#include "probes/SingleLocationProbes.h"

namespace vessa {

namespace {

std::vector<ParallelSizeInput> candidatesOf(const FileUrl& folder, const std::vector<FolderEntry>& entries)
{
    std::vector<ParallelSizeInput> candidates;
    for (const FolderEntry& entry : entries) {
        // Each entry is treated as a project folder; an entry without a Previews folder inside it
        // adds no candidate.
        const FileUrl previews = folder + QLatin1Char('/') + entry.name + QStringLiteral("/Previews");
        if (FolderListing::exists(previews)) candidates.push_back(SingleLocationProbes::folderCandidate(previews));
    }
    return candidates;
}

}  // namespace

ProbeResult XcodePreviewsProbe::run(const ProbeContext& context) const
{
    return SingleLocationProbes::runListing(metadata_, context, QString::fromLatin1(relativePath), true, candidatesOf);
}

void XcodePreviewsProbe::expectMeasurements(const ProbeContext& context) const
{
    SingleLocationProbes::expectListing(context, QString::fromLatin1(relativePath), true, candidatesOf);
}

}  // namespace vessa
