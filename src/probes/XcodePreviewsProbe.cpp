#include "probes/XcodePreviewsProbe.h"

#include "platform/FolderListing.h"
#include "probes/SingleLocationProbes.h"

namespace vessa {

ProbeResult XcodePreviewsProbe::run(const ProbeContext& context) const
{
    return SingleLocationProbes::runListing(
        metadata_, context, QString::fromLatin1(relativePath), true,
        [](const FileUrl& folder, const std::vector<FolderEntry>& entries) {
            std::vector<ParallelSizeInput> candidates;
            for (const FolderEntry& entry : entries) {
                const FileUrl previews = folder + QLatin1Char('/') + entry.name + QStringLiteral("/Previews");
                if (FolderListing::exists(previews))
                    candidates.push_back(SingleLocationProbes::folderCandidate(previews));
            }
            return candidates;
        });
}

}  // namespace vessa
