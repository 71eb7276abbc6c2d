#pragma once

#include "probes/SizeCalculating.h"
#include "probes/SizingConcurrencyLimiter.h"

#include <memory>

namespace vessa {

// Runs the inner calculator's measurement while holding one unit of the limiter. Copies
// share the limiter, so one scan never measures more than its limit at once.
class BoundedSizeCalculator final : public SizeCalculating {
public:
    BoundedSizeCalculator(std::shared_ptr<const SizeCalculating> inner,
                          std::shared_ptr<SizingConcurrencyLimiter> limiter);

    qint64 size(const FileUrl& url, bool preferDiskUsage, std::stop_token stop = {}) const override;
    qint64 linkAwareSize(const FileUrl& url, std::stop_token stop = {}) const override;
    SizeMeasurement measure(const FileUrl& url, bool preferDiskUsage, bool linkAware, std::stop_token stop,
                            SharedWalks* walks = nullptr) const override;

    const std::shared_ptr<SizingConcurrencyLimiter>& limiter() const { return limiter_; }

private:
    template <class Measure>
    auto bounded(const std::stop_token& stop, Measure measure) const -> decltype(measure());

    std::shared_ptr<const SizeCalculating> inner_;
    std::shared_ptr<SizingConcurrencyLimiter> limiter_;
};

}  // namespace vessa
