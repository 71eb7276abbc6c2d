/*
 * Lists the JetBrains cache folder under home and offers every listed entry as its own folder
 * candidate. run() and expectMeasurements() share the path, flag and candidatesOf, so both see the
 * same entries.
 */
#include "probes/JetBrainsCacheProbe.h"

#include "probes/SingleLocationProbes.h"

namespace vessa {

namespace {

std::vector<ParallelSizeInput> candidatesOf(const FileUrl& folder, const std::vector<FolderEntry>& entries)
{
    std::vector<ParallelSizeInput> candidates;
    // No entry kind is filtered out here, unlike the backup probe.
    for (const FolderEntry& entry : entries) {
        candidates.push_back(SingleLocationProbes::folderCandidate(folder + QLatin1Char('/') + entry.name));
    }
    return candidates;
}

}  // namespace

ProbeResult JetBrainsCacheProbe::run(const ProbeContext& context) const
{
    return SingleLocationProbes::runListing(metadata_, context, QString::fromLatin1(relativePath), true, candidatesOf);
}

void JetBrainsCacheProbe::expectMeasurements(const ProbeContext& context) const
{
    SingleLocationProbes::expectListing(context, QString::fromLatin1(relativePath), true, candidatesOf);
}

}  // namespace vessa
