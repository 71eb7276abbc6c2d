#pragma once

#include <QString>
#include <optional>

namespace vessa {

// Severity order is declaration order; where several meet, the highest wins.
enum class Safety { seguro, revisar, risco };

QString safetyRawValue(Safety safety);
// Accepts exactly "seguro", "revisar" and "risco".
std::optional<Safety> safetyFromRawValue(const QString& raw);
Safety maxSafety(Safety a, Safety b);

}  // namespace vessa
