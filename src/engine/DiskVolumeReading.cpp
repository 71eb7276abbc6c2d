/*
 * Converts the available-space metric to and from its text form; parsing runs each of the four
 * cases through the same conversion, so the two directions always agree.
 */
#include "engine/DiskVolumeReading.h"

namespace vessa {

QString availableSpaceMetricRawValue(AvailableSpaceMetric metric)
{
    switch (metric) {
        case AvailableSpaceMetric::importantUsage: return QStringLiteral("importantUsage");
        case AvailableSpaceMetric::standard: return QStringLiteral("standard");
        case AvailableSpaceMetric::opportunisticUsage: return QStringLiteral("opportunisticUsage");
        case AvailableSpaceMetric::fileSystemFree: return QStringLiteral("fileSystemFree");
    }
    // Reached only for a value outside the four cases, such as one cast from an integer, which
    // then reads as standard.
    return QStringLiteral("standard");
}

std::optional<AvailableSpaceMetric> availableSpaceMetricFromRawValue(const QString& raw)
{
    for (const auto metric : {AvailableSpaceMetric::importantUsage, AvailableSpaceMetric::standard,
                              AvailableSpaceMetric::opportunisticUsage, AvailableSpaceMetric::fileSystemFree}) {
        if (availableSpaceMetricRawValue(metric) == raw) return metric;
    }
    return std::nullopt;
}

}  // namespace vessa
