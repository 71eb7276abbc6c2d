/*
 * Converts an Enrichment to and from a JSON object, and converts dates to and from seconds since
 * the 2001 reference date. fromJson checks each field in turn and stops at the first problem,
 * writing its message into error when error is not null. The two helpers in the anonymous
 * namespace follow the same error convention. ReferenceDate keeps dates to whole milliseconds in
 * both directions.
 */
#include "model/Enrichment.h"

#include "model/json/EnrichmentJson.h"

#include <cmath>

namespace vessa {
namespace {

using Json = nlohmann::ordered_json;

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMsecs = 978307200000LL;
// About ±285,000 years: far beyond any real date, and well inside what QDateTime and a
// 64-bit millisecond count hold.
constexpr double largestSeconds = 9.0e12;

// Unlike optionalString, a null value counts as the wrong type here, so {"reason": null} fails
// with "Expected a string for \"reason\"" rather than "Missing key".
std::optional<QString> requiredString(const Json& json, const char* key, QString* error)
{
    const auto found = json.find(key);
    if (found == json.end()) {
        if (error) *error = QStringLiteral("Missing key \"%1\"").arg(QLatin1String(key));
        return std::nullopt;
    }
    if (!found->is_string()) {
        if (error) *error = QStringLiteral("Expected a string for \"%1\"").arg(QLatin1String(key));
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

// Missing and null both mean absent; any other non-string fails.
bool optionalString(const Json& json, const char* key, std::optional<QString>& out, QString* error)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        out.reset();
        return true;
    }
    if (!found->is_string()) {
        if (error) *error = QStringLiteral("Expected a string for \"%1\"").arg(QLatin1String(key));
        return false;
    }
    out = QString::fromStdString(found->get<std::string>());
    return true;
}

}  // namespace

QString enrichmentSourceRawValue(EnrichmentSource source)
{
    switch (source) {
        case EnrichmentSource::heuristic: return QStringLiteral("heuristic");
        case EnrichmentSource::model: return QStringLiteral("model");
    }
    // Reached only for a value outside the two enumerators, which is then written as "heuristic".
    return QStringLiteral("heuristic");
}

std::optional<EnrichmentSource> enrichmentSourceFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("heuristic")) return EnrichmentSource::heuristic;
    if (raw == QLatin1String("model")) return EnrichmentSource::model;
    return std::nullopt;
}

Json EnrichmentJson::toJson(const Enrichment& enrichment)
{
    // ordered_json keeps insertion order, so keys are always written in the order below. kind and
    // modelVersion are left out when absent, and fromJson reads a missing key as absent, so they
    // survive a round trip.
    Json json = Json::object();
    json["friendlyName"] = enrichment.friendlyName.toStdString();
    json["safety"] = safetyRawValue(enrichment.safety).toStdString();
    json["reason"] = enrichment.reason.toStdString();
    if (enrichment.kind) json["kind"] = enrichment.kind->toStdString();
    json["source"] = enrichmentSourceRawValue(enrichment.source).toStdString();
    if (enrichment.modelVersion) json["modelVersion"] = enrichment.modelVersion->toStdString();
    json["updatedAt"] = ReferenceDate::toJson(enrichment.updatedAt);
    return json;
}

// Fields are checked in the order friendlyName, safety, reason, kind, source, modelVersion,
// updatedAt. Only the first failure's message is reported, and keys not named here are ignored.
std::optional<Enrichment> EnrichmentJson::fromJson(const Json& json, QString* error)
{
    if (!json.is_object()) {
        if (error) *error = QStringLiteral("Expected an object for an enrichment");
        return std::nullopt;
    }
    Enrichment enrichment;
    const auto friendlyName = requiredString(json, "friendlyName", error);
    if (!friendlyName) return std::nullopt;
    enrichment.friendlyName = *friendlyName;

    const auto safetyText = requiredString(json, "safety", error);
    if (!safetyText) return std::nullopt;
    // A safety string that is present but unknown gets its own message, distinct from a missing or
    // non-string key.
    const auto safety = safetyFromRawValue(*safetyText);
    if (!safety) {
        if (error) *error = QStringLiteral("Unknown safety value: ") + *safetyText;
        return std::nullopt;
    }
    enrichment.safety = *safety;

    const auto reason = requiredString(json, "reason", error);
    if (!reason) return std::nullopt;
    enrichment.reason = *reason;

    if (!optionalString(json, "kind", enrichment.kind, error)) return std::nullopt;

    const auto sourceText = requiredString(json, "source", error);
    if (!sourceText) return std::nullopt;
    const auto source = enrichmentSourceFromRawValue(*sourceText);
    if (!source) {
        if (error) *error = QStringLiteral("Unknown source value: ") + *sourceText;
        return std::nullopt;
    }
    enrichment.source = *source;

    if (!optionalString(json, "modelVersion", enrichment.modelVersion, error)) return std::nullopt;

    const auto updatedAt = json.find("updatedAt");
    // is_number accepts both the integer and the fractional forms that ReferenceDate::toJson
    // writes.
    if (updatedAt == json.end() || !updatedAt->is_number()) {
        if (error) *error = QStringLiteral("Expected a number for \"updatedAt\"");
        return std::nullopt;
    }
    const auto date = ReferenceDate::fromSecondsSinceReferenceDate(updatedAt->get<double>());
    if (!date) {
        if (error) *error = QStringLiteral("Date out of range for \"updatedAt\"");
        return std::nullopt;
    }
    enrichment.updatedAt = *date;
    return enrichment;
}

namespace ReferenceDate {

double secondsSinceReferenceDate(const QDateTime& date)
{
    // Millisecond precision: a date 1.5 s after the reference date is 1500 ms, which gives 1.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceDateMsecs) / 1000.0;
}

std::optional<QDateTime> fromSecondsSinceReferenceDate(double seconds)
{
    // Rejects NaN and infinities. The bound also keeps seconds * 1000 (at most 9.0e15) inside the
    // qint64 range for the cast below.
    if (!std::isfinite(seconds) || std::fabs(seconds) > largestSeconds) return std::nullopt;
    // llround sends halves away from zero: 1.2345 s is 1234.5 ms and becomes 1235 ms, and -0.0005
    // s becomes -1 ms.
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(referenceDateMsecs + msecs, Qt::UTC);
}

Json toJson(const QDateTime& date)
{
    const qint64 msecs = date.toMSecsSinceEpoch() - referenceDateMsecs;
    // Whole seconds are written without a fraction ("86400", not "86400.0").
    if (msecs % 1000 == 0) return Json(static_cast<std::int64_t>(msecs / 1000));
    // A date 1.5 s after the reference date is 1500 ms, written as the double 1.5.
    // fromSecondsSinceReferenceDate reads either form back to the same millisecond.
    return Json(static_cast<double>(msecs) / 1000.0);
}

}  // namespace ReferenceDate
}  // namespace vessa
