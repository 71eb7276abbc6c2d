/*
 * Measures the Swift package manager cache as one whole folder per location.
 */
#include "probes/SwiftPMCacheProbe.h"

#include "probes/SingleLocationProbes.h"

namespace vessa {

ProbeResult SwiftPMCacheProbe::run(const ProbeContext& context) const
{
    return SingleLocationProbes::runWholeFolder(metadata_, context, QString::fromLatin1(relativePath));
}

}  // namespace vessa
