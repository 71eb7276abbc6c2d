#pragma once

#include "model/Safety.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vessa {

enum class EnrichmentSource { heuristic, model };

QString enrichmentSourceRawValue(EnrichmentSource source);
// Accepts exactly "heuristic" and "model".
std::optional<EnrichmentSource> enrichmentSourceFromRawValue(const QString& raw);

// What the system knows about one item beyond its probe: seeded from the group (heuristic)
// or produced by the language model. Not compared.
struct Enrichment {
    QString friendlyName;
    Safety safety = Safety::seguro;
    QString reason;  // what deleting the item would do, in the user's language
    std::optional<QString> kind;
    EnrichmentSource source = EnrichmentSource::heuristic;
    std::optional<QString> modelVersion;
    QDateTime updatedAt;

    // Compact object with the keys in declaration order; absent optionals are left out and
    // updatedAt is seconds since 2001-01-01 00:00:00 UTC.
    nlohmann::ordered_json toJson() const;
    // Keys by name, other keys ignored. A missing required key, a wrong JSON type or an
    // unknown "safety" or "source" fails; error then says why.
    static std::optional<Enrichment> fromJson(const nlohmann::ordered_json& json, QString* error = nullptr);
};

// What one item or group row shows.
struct ResolvedEnrichment {
    QString friendlyName;
    Safety safety = Safety::seguro;
    QString reason;
    bool isAIRefined = false;
    bool isAnalyzing = false;
    bool isAIDiscovered = false;

    friend bool operator==(const ResolvedEnrichment&, const ResolvedEnrichment&) = default;
};

// Dates as the enrichment records store them: seconds since 2001-01-01 00:00:00 UTC.
namespace ReferenceDate {
double secondsSinceReferenceDate(const QDateTime& date);
// Nothing for a value that is not finite or lies beyond the dates we can represent.
std::optional<QDateTime> fromSecondsSinceReferenceDate(double seconds);
// The JSON number for a date: a whole number where the date falls on a whole second.
nlohmann::ordered_json toJson(const QDateTime& date);
}  // namespace ReferenceDate

}  // namespace vessa
