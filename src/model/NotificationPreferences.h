#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <array>
#include <map>
#include <optional>

namespace vessa {

class UserDefaults;

// The three user notifications, in this order; the raw value of each is its case name.
enum class NotificationAlertKind {
    lowSpace,
    largeNewOpportunity,
    scanCompleted,
};

inline constexpr std::array<NotificationAlertKind, 3> allNotificationAlertKinds = {
    NotificationAlertKind::lowSpace,
    NotificationAlertKind::largeNewOpportunity,
    NotificationAlertKind::scanCompleted,
};

QString rawValue(NotificationAlertKind kind);
// The kind whose raw value is exactly text (letter case counts); nothing for any other text.
std::optional<NotificationAlertKind> notificationAlertKind(const QString& text);

// The user's switches and thresholds for the alerts. Thresholds are decimal byte counts.
struct NotificationPreferences {
    bool lowSpaceEnabled = true;
    qint64 lowSpaceThresholdBytes = 10'000'000'000;
    bool largeOpportunityEnabled = true;
    qint64 largeOpportunityDeltaBytes = 5'000'000'000;
    bool scanCompletedEnabled = false;

    friend bool operator==(const NotificationPreferences&, const NotificationPreferences&) = default;
};

// When each alert kind was last delivered.
using NotificationLastFired = std::map<NotificationAlertKind, QDateTime>;

// Loads and saves the preferences and the last-fired dates as JSON records in the user
// defaults. Nothing here reports a failure: a missing or damaged record reads as the defaults
// (preferences) or as an empty map (last fired) and stays stored until the next save.
namespace NotificationPreferencesStorage {

inline constexpr const char* preferencesKey = "vessa.notificationPreferences";
inline constexpr const char* lastFiredKey = "vessa.notificationLastFired";

NotificationPreferences loadPreferences(const UserDefaults& defaults);
void savePreferences(const NotificationPreferences& preferences, UserDefaults& defaults);
NotificationLastFired loadLastFired(const UserDefaults& defaults);
// Dates are written as seconds since 2001-01-01 00:00:00 UTC. An invalid date cannot be
// encoded: then nothing is stored and the previous record stays.
void saveLastFired(const NotificationLastFired& lastFired, UserDefaults& defaults);

}  // namespace NotificationPreferencesStorage
}  // namespace vessa
