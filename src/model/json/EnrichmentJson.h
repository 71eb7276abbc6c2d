#pragma once

#include "model/Enrichment.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

// How enrichments are written in our files. Kept apart from the model's own headers so that
// the layers above (and the screens) do not compile the JSON library with every model type.
namespace vessa::EnrichmentJson {

// Compact object with the keys in declaration order; absent optionals are left out and
// updatedAt is seconds since 2001-01-01 00:00:00 UTC.
nlohmann::ordered_json toJson(const Enrichment& enrichment);
// Keys by name, other keys ignored. A missing required key, a wrong JSON type or an
// unknown "safety" or "source" fails; error then says why.
std::optional<Enrichment> fromJson(const nlohmann::ordered_json& json, QString* error = nullptr);

}  // namespace vessa::EnrichmentJson

namespace vessa::ReferenceDate {

// The JSON number for a date: a whole number where the date falls on a whole second.
nlohmann::ordered_json toJson(const QDateTime& date);

}  // namespace vessa::ReferenceDate
