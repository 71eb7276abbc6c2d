/*
 * Lists the device-backup folder under home and offers each subfolder as one candidate. run() and
 * expectMeasurements() pass the same path, flag and candidatesOf, so the folders announced ahead
 * match those measured.
 */
#include "probes/IOSBackupProbe.h"

#include "probes/SingleLocationProbes.h"

namespace vessa {

namespace {

std::vector<ParallelSizeInput> candidatesOf(const FileUrl& folder, const std::vector<FolderEntry>& entries)
{
    std::vector<ParallelSizeInput> candidates;
    // Each backup is a folder; anything else beside them is not a backup.
    for (const FolderEntry& entry : entries) {
        // Plain files beside the backups are passed over.
        if (entry.isDirectory()) {
            candidates.push_back(SingleLocationProbes::folderCandidate(folder + QLatin1Char('/') + entry.name));
        }
    }
    return candidates;
}

}  // namespace

ProbeResult IOSBackupProbe::run(const ProbeContext& context) const
{
    return SingleLocationProbes::runListing(metadata_, context, QString::fromLatin1(relativePath), false, candidatesOf);
}

void IOSBackupProbe::expectMeasurements(const ProbeContext& context) const
{
    SingleLocationProbes::expectListing(context, QString::fromLatin1(relativePath), false, candidatesOf);
}

}  // namespace vessa
