#pragma once

#include "model/Safety.h"

#include <QDateTime>
#include <QString>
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
    // Written and read as JSON by model/json/EnrichmentJson.h.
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
}  // namespace ReferenceDate

}  // namespace vessa
