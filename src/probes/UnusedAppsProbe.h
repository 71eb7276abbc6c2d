#pragma once

#include "probes/ScanProbe.h"
#include "probes/SpotlightQuerying.h"

#include <memory>

namespace vessa {

// Applications not opened for olderThanDays days; deleting one removes the bundle.
class UnusedAppsProbe final : public ScanProbe {
public:
    UnusedAppsProbe(GroupMetadata metadata, std::shared_ptr<const SpotlightQuerying> query, qint64 olderThanDays);

    GroupMetadata metadata() const override { return metadata_; }
    const std::shared_ptr<const SpotlightQuerying>& query() const { return query_; }
    qint64 olderThanDays() const { return olderThanDays_; }

    // The reference time and the sizing come from the query; of the context only the scan's
    // application folders and its cancellation are passed on.
    ProbeResult run(const ProbeContext& context) const override;

private:
    GroupMetadata metadata_;
    std::shared_ptr<const SpotlightQuerying> query_;
    qint64 olderThanDays_ = 0;
};

}  // namespace vessa
