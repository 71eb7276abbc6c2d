#pragma once

#include "probes/OnceByKey.h"
#include "platform/SharedWalks.h"
#include "probes/SizeCalculating.h"

#include <memory>

namespace vessa {

// The measurements of one scan, each made once: probes that size the same folder (a cache's
// own probe and the discovery of its parent folder's children) share one walk of it. Made per
// scan, so that every scan measures afresh. A request for a measurement under way waits for it.
// With the scan's shared walks, folders are walked once for the sizings and the file index.
class ScanSizeMemo final : public SizeCalculating {
public:
    explicit ScanSizeMemo(std::shared_ptr<const SizeCalculating> inner, std::shared_ptr<SharedWalks> walks = {})
        : inner_(std::move(inner)), walks_(std::move(walks))
    {
    }

    qint64 size(const FileUrl& url, bool preferDiskUsage, std::stop_token stop = {}) const override;
    qint64 linkAwareSize(const FileUrl& url, std::stop_token stop = {}) const override;
    // Always with the memo's own shared walks, whatever walks is given.
    SizeMeasurement measure(const FileUrl& url, bool preferDiskUsage, bool linkAware, std::stop_token stop,
                            SharedWalks* walks = nullptr) const override;

private:
    std::shared_ptr<const SizeCalculating> inner_;
    std::shared_ptr<SharedWalks> walks_;
    mutable OnceByKey<SizeMeasurement> sizes_;
};

}  // namespace vessa
