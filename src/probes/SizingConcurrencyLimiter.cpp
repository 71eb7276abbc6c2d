/*
 * Builds the limiter with its limit clamped into the semaphore's range.
 */
#include "probes/SizingConcurrencyLimiter.h"

#include <algorithm>
#include <cstddef>

namespace vessa {

namespace {

qint64 usableLimit(qint64 maxConcurrent)
{
    // For example, 0 or -5 becomes 1, and anything above the semaphore's maximum becomes that
    // maximum.
    return std::clamp<qint64>(maxConcurrent, 1, std::counting_semaphore<>::max());
}

}  // namespace

SizingConcurrencyLimiter::SizingConcurrencyLimiter(qint64 maxConcurrent)
    : maxConcurrent_(usableLimit(maxConcurrent)), semaphore_(static_cast<std::ptrdiff_t>(maxConcurrent_))
{
}

}  // namespace vessa
