/*
 * Converts Safety to and from its stored text, and picks the more severe of two values by
 * declaration order.
 */
#include "model/Safety.h"

namespace vessa {

QString safetyRawValue(Safety safety)
{
    switch (safety) {
        case Safety::seguro: return QStringLiteral("seguro");
        case Safety::revisar: return QStringLiteral("revisar");
        case Safety::risco: return QStringLiteral("risco");
    }
    return QStringLiteral("seguro");
}

std::optional<Safety> safetyFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("seguro")) return Safety::seguro;
    if (raw == QLatin1String("revisar")) return Safety::revisar;
    if (raw == QLatin1String("risco")) return Safety::risco;
    return std::nullopt;
}

Safety maxSafety(Safety a, Safety b)
{
    // On a tie a is returned; maxSafety(revisar, risco) gives risco.
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

}  // namespace vessa
