/*
 * Passes the probe's configured age, together with the scan's folders and cancellation, to the
 * query, and wraps the applications it returns under the probe's metadata.
 */
#include "probes/UnusedAppsProbe.h"

namespace vessa {

UnusedAppsProbe::UnusedAppsProbe(GroupMetadata metadata, std::shared_ptr<const SpotlightQuerying> query,
                                 qint64 olderThanDays)
    : metadata_(std::move(metadata)), query_(std::move(query)), olderThanDays_(olderThanDays)
{
}

ProbeResult UnusedAppsProbe::run(const ProbeContext& context) const
{
    // Without a query the probe returns an empty result and makes no call.
    if (!query_) return ProbeResult::empty();
    return makeResult(metadata_, query_->unusedApplications(context.applicationFolders, olderThanDays_, context.stop), {});
}

}  // namespace vessa
