#include "model/json/FileJson.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vessa::FileJson {

std::optional<qint64> wholeNumber(const nlohmann::ordered_json& value)
{
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(raw);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.2e18) {
            return static_cast<qint64>(number);
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> compactBytes(const nlohmann::ordered_json& json)
{
    std::string text;
    try {
        text = json.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // Compact JSON has "/" only inside strings.
    QByteArray bytes = QByteArray::fromStdString(text);
    bytes.replace("/", "\\/");
    return bytes;
}

}  // namespace vessa::FileJson
