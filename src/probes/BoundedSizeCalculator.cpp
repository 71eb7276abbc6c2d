#include "probes/BoundedSizeCalculator.h"

namespace vessa {

BoundedSizeCalculator::BoundedSizeCalculator(std::shared_ptr<const SizeCalculating> inner,
                                             std::shared_ptr<SizingConcurrencyLimiter> limiter)
    : inner_(std::move(inner)), limiter_(std::move(limiter))
{
}

template <class Measure>
qint64 BoundedSizeCalculator::bounded(Measure measure) const
{
    limiter_->wait();
    struct Release {
        SizingConcurrencyLimiter& limiter;
        ~Release() { limiter.signal(); }
    } release{*limiter_};
    return measure();
}

qint64 BoundedSizeCalculator::size(const FileUrl& url, bool preferDiskUsage) const
{
    return bounded([&] { return inner_->size(url, preferDiskUsage); });
}

qint64 BoundedSizeCalculator::linkAwareSize(const FileUrl& url) const
{
    return bounded([&] { return inner_->linkAwareSize(url); });
}

}  // namespace vessa
