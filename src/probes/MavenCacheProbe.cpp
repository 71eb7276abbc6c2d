/*
 * Measures the Maven repository under home as one item through the shared whole-folder helper.
 */
#include "probes/MavenCacheProbe.h"

#include "probes/SingleLocationProbes.h"

namespace vessa {

ProbeResult MavenCacheProbe::run(const ProbeContext& context) const
{
    return SingleLocationProbes::runWholeFolder(metadata_, context, QString::fromLatin1(relativePath));
}

}  // namespace vessa
