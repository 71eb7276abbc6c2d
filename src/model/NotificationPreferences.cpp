/*
 * Converts alert kinds to and from their raw text, and stores the alert preferences and the
 * last-delivered dates as compact JSON in the user defaults. Each load goes through parse, which
 * refuses absent or oversized bytes before StoredJson parses them, and then through the field
 * readers. Each reader returns nothing for a missing or ill-typed value, so the loader can drop
 * the whole record. Each save builds an ordered JSON value and writes its dump under a fixed key,
 * replacing the earlier record.
 */
#include "model/NotificationPreferences.h"

#include "model/json/EnrichmentJson.h"
#include "platform/StoredJson.h"
#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace vessa {

// The text returned here is what saveLastFired writes and what notificationAlertKind matches, so
// renaming a case changes which stored entries are recognised.
QString rawValue(NotificationAlertKind kind)
{
    switch (kind) {
        case NotificationAlertKind::lowSpace: return QStringLiteral("lowSpace");
        case NotificationAlertKind::largeNewOpportunity: return QStringLiteral("largeNewOpportunity");
        case NotificationAlertKind::scanCompleted: return QStringLiteral("scanCompleted");
    }
    // Only an out-of-range enum value gets here, and its empty text matches no kind when read
    // back.
    return {};
}

// A linear search over the three kinds with exact comparison, so an empty or differently cased
// string gives nothing.
std::optional<NotificationAlertKind> notificationAlertKind(const QString& text)
{
    for (const NotificationAlertKind kind : allNotificationAlertKinds) {
        if (rawValue(kind) == text) return kind;
    }
    return std::nullopt;
}

namespace NotificationPreferencesStorage {
namespace {

using Json = nlohmann::ordered_json;

// Dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateMSecsSinceEpoch = 978'307'200'000;
// Beyond this a stored date cannot be a real delivery time and does not fit a QDateTime.
constexpr double largestDateSeconds = 1e15;

// The record fields, in the order they are written.
constexpr const char* lowSpaceEnabledField = "lowSpaceEnabled";
constexpr const char* lowSpaceThresholdField = "lowSpaceThresholdBytes";
constexpr const char* largeOpportunityEnabledField = "largeOpportunityEnabled";
constexpr const char* largeOpportunityDeltaField = "largeOpportunityDeltaBytes";
constexpr const char* scanCompletedEnabledField = "scanCompletedEnabled";
constexpr const char* kindField = "kind";
constexpr const char* dateField = "date";

// Both records are a few hundred bytes; a larger value is damage and is not parsed.
constexpr qsizetype largestRecord = 16 * 1024;

std::optional<Json> parse(const std::optional<QByteArray>& bytes)
{
    // A missing key and a record over 16 KiB both read as no document, and the loaders turn that
    // into defaults.
    if (!bytes || bytes->size() > largestRecord) return std::nullopt;
    return StoredJson::parse(*bytes);
}

std::optional<bool> readBool(const Json& object, const char* name)
{
    const auto found = object.find(name);
    if (found == object.end()) return std::nullopt;
    return StoredJson::flag(*found);
}

// A whole number that fits 64 bits; 5e9 written as 5000000000.0 counts, 1.5 does not.
std::optional<qint64> readInteger(const Json& object, const char* name)
{
    const auto found = object.find(name);
    if (found == object.end()) return std::nullopt;
    // Unsigned values also report is_number_integer, so they are kept out of this branch and
    // range-checked below.
    if (found->is_number_integer() && !found->is_number_unsigned()) return found->get<std::int64_t>();
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // For example, 9223372036854775808 (2^63) is refused rather than wrapped to a negative
        // count.
        if (value > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(value);
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // NaN, infinities and fractions are refused; 5000000000.0 passes because trunc leaves it
        // unchanged.
        if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
        // The bounds are plus and minus 2^63 as doubles. Below the lower one, or at or above the
        // upper one, the cast to qint64 would not be defined.
        if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return std::nullopt;
        return qint64(value);
    }
    return std::nullopt;
}

std::optional<QDateTime> readDate(const Json& object, const char* name)
{
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    const double seconds = found->get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) > largestDateSeconds) return std::nullopt;
    // Seconds are rounded to whole milliseconds and shifted by the reference offset. For example,
    // 1.0004 gives llround(1000.4) = 1000, then 978307201000 ms since the Unix epoch.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + referenceDateMSecsSinceEpoch, Qt::UTC);
}

std::optional<Json> encodeDate(const QDateTime& date)
{
    // An invalid QDateTime has no seconds to write, and saveLastFired stops on this.
    if (!date.isValid()) return std::nullopt;
    return ReferenceDate::toJson(date);
}

QByteArray bytes(const Json& json)
{
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace

NotificationPreferences loadPreferences(const UserDefaults& defaults)
{
    const auto json = parse(defaults.data(preferencesKey));
    // JSON that is not an object, such as an array under this key, also falls back to the
    // defaults.
    if (!json || !json->is_object()) return {};
    const auto lowSpaceEnabled = readBool(*json, lowSpaceEnabledField);
    const auto lowSpaceThreshold = readInteger(*json, lowSpaceThresholdField);
    const auto largeOpportunityEnabled = readBool(*json, largeOpportunityEnabledField);
    const auto largeOpportunityDelta = readInteger(*json, largeOpportunityDeltaField);
    const auto scanCompletedEnabled = readBool(*json, scanCompletedEnabledField);
    // One bad or missing field makes the whole record unreadable: never a mix with defaults.
    if (!lowSpaceEnabled || !lowSpaceThreshold || !largeOpportunityEnabled || !largeOpportunityDelta ||
        !scanCompletedEnabled) {
        return {};
    }
    return NotificationPreferences{*lowSpaceEnabled, *lowSpaceThreshold, *largeOpportunityEnabled,
                                   *largeOpportunityDelta, *scanCompletedEnabled};
}

void savePreferences(const NotificationPreferences& preferences, UserDefaults& defaults)
{
    Json json = Json::object();
    // Fields go out in the order they are read back; ordered_json keeps that order in the stored
    // text.
    json[lowSpaceEnabledField] = preferences.lowSpaceEnabled;
    // Thresholds are written as signed 64-bit integers, so readInteger's first branch reads them
    // back exactly.
    json[lowSpaceThresholdField] = std::int64_t(preferences.lowSpaceThresholdBytes);
    json[largeOpportunityEnabledField] = preferences.largeOpportunityEnabled;
    json[largeOpportunityDeltaField] = std::int64_t(preferences.largeOpportunityDeltaBytes);
    json[scanCompletedEnabledField] = preferences.scanCompletedEnabled;
    defaults.setData(preferencesKey, bytes(json));
}

NotificationLastFired loadLastFired(const UserDefaults& defaults)
{
    const auto json = parse(defaults.data(lastFiredKey));
    // The record is an array of {kind, date} objects; anything else reads as an empty map.
    if (!json || !json->is_array()) return {};
    struct Entry {
        QString kind;
        QDateTime date;
    };
    // Entries are collected first, so a bad element anywhere in the array discards all of them and
    // not only those after it.
    std::vector<Entry> entries;
    for (const Json& element : *json) {
        if (!element.is_object()) return {};
        const auto kind = element.find(kindField);
        const auto date = readDate(element, dateField);
        // Any entry that does not decode makes the whole record read as empty.
        if (kind == element.end() || !kind->is_string() || !date) return {};
        entries.push_back({QString::fromStdString(kind->get<std::string>()), *date});
    }
    NotificationLastFired lastFired;
    for (const Entry& entry : entries) {
        // Unknown kind text is skipped without failing the record. A kind listed twice keeps the
        // date of its last entry.
        if (const auto kind = notificationAlertKind(entry.kind)) lastFired[*kind] = entry.date;
    }
    return lastFired;
}

void saveLastFired(const NotificationLastFired& lastFired, UserDefaults& defaults)
{
    Json json = Json::array();
    for (const auto& [kind, date] : lastFired) {
        const auto seconds = encodeDate(date);
        // Leaving before setData also drops the valid entries already built into json.
        if (!seconds) return;
        Json entry = Json::object();
        entry[kindField] = rawValue(kind).toStdString();
        entry[dateField] = *seconds;
        json.push_back(std::move(entry));
    }
    // An empty map is stored as an empty array, which loads back as an empty map.
    defaults.setData(lastFiredKey, bytes(json));
}

}  // namespace NotificationPreferencesStorage
}  // namespace vessa
