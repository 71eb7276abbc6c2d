#include "probes/JetBrainsCacheProbe.h"

#include "probes/SingleLocationProbes.h"

namespace vessa {

ProbeResult JetBrainsCacheProbe::run(const ProbeContext& context) const
{
    return SingleLocationProbes::runListing(
        metadata_, context, QString::fromLatin1(relativePath), true,
        [](const FileUrl& folder, const std::vector<FolderEntry>& entries) {
            std::vector<ParallelSizeInput> candidates;
            for (const FolderEntry& entry : entries) {
                candidates.push_back(SingleLocationProbes::folderCandidate(folder + QLatin1Char('/') + entry.name));
            }
            return candidates;
        });
}

}  // namespace vessa
