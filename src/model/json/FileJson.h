#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <nlohmann/json.hpp>

#include <optional>

// Reading and writing the JSON of our own files, the same way in each of them.
namespace vessa::FileJson {

// A whole number that fits 64 bits; one written with a fraction ("12.0") still counts.
std::optional<qint64> wholeNumber(const nlohmann::ordered_json& value);

// Compact text with "/" escaped as "\/"; nothing when the JSON cannot be written.
std::optional<QByteArray> compactBytes(const nlohmann::ordered_json& json);

}  // namespace vessa::FileJson
