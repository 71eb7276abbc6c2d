#pragma once

#include "probes/SizeCalculating.h"

#include <stop_token>

namespace vessa {

// Measures with the full size chain, in process: no tool is started. Links are never
// followed, so preferDiskUsage and the link-aware measurement give the same bytes. Each
// measurement stops with the token it is given (its scan's cancellation).
class DiskSizeCalculator final : public SizeCalculating {
public:
    qint64 size(const FileUrl& url, bool preferDiskUsage, std::stop_token stop = {}) const override;
    qint64 linkAwareSize(const FileUrl& url, std::stop_token stop = {}) const override;
    SizeMeasurement measure(const FileUrl& url, bool preferDiskUsage, bool linkAware, std::stop_token stop,
                            SharedWalks* walks = nullptr) const override;
};

}  // namespace vessa
