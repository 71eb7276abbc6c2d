/*
 * Wraps another size calculator so that each of its three measurements runs only while holding one
 * unit of a shared limiter. All three go through bounded, which gives back an empty result when
 * the stop token is set before the wait or once the unit is held.
 */
#include "probes/BoundedSizeCalculator.h"

namespace vessa {

BoundedSizeCalculator::BoundedSizeCalculator(std::shared_ptr<const SizeCalculating> inner,
                                             std::shared_ptr<SizingConcurrencyLimiter> limiter)
    : inner_(std::move(inner)), limiter_(std::move(limiter))
{
}

template <class Measure>
auto BoundedSizeCalculator::bounded(const std::stop_token& stop, Measure measure) const -> decltype(measure())
{
    // A scan already stopped takes no unit at all.
    if (stop.stop_requested()) return {};
    limiter_->wait();
    struct Release {
        SizingConcurrencyLimiter& limiter;
        // Gives the unit back however measure leaves, by return or by exception, so a failing
        // measurement never leaves the limiter one unit short.
        ~Release() { limiter.signal(); }
    } release{*limiter_};
    // Waiters of a cancelled scan pass their unit on at once, so none waits out a measurement.
    if (stop.stop_requested()) return {};
    return measure();
}

qint64 BoundedSizeCalculator::size(const FileUrl& url, bool preferDiskUsage, std::stop_token stop) const
{
    return bounded(stop, [&] { return inner_->size(url, preferDiskUsage, stop); });
}

qint64 BoundedSizeCalculator::linkAwareSize(const FileUrl& url, std::stop_token stop) const
{
    return bounded(stop, [&] { return inner_->linkAwareSize(url, stop); });
}

SizeMeasurement BoundedSizeCalculator::measure(const FileUrl& url, bool preferDiskUsage, bool linkAware,
                                               std::stop_token stop, SharedWalks* walks) const
{
    return bounded(stop, [&] { return inner_->measure(url, preferDiskUsage, linkAware, stop, walks); });
}

}  // namespace vessa
