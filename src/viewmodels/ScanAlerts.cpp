/*
 * Decides which notification kinds a finished scan should fire. A kind is chosen when its
 * preference is enabled, its condition holds and it is not within coolDown of its last firing.
 * chooseKinds walks allNotificationAlertKinds in order, so the result keeps that order.
 * withFutureDatesAsNow clamps last-fired dates that lie ahead of now, so a cool-down measured from
 * them ends no later than coolDown after now.
 */
#include "viewmodels/ScanAlerts.h"

#include <algorithm>

namespace vessa::ScanAlerts {

bool conditionHolds(NotificationAlertKind kind, const Situation& situation)
{
    const NotificationPreferences& preferences = situation.preferences;
    switch (kind) {
        case NotificationAlertKind::lowSpace:
            // Strictly below the threshold: free space exactly at the threshold raises no alert.
            return preferences.lowSpaceEnabled && situation.availableBytes < preferences.lowSpaceThresholdBytes;
        case NotificationAlertKind::largeNewOpportunity: {
            // Computed in a wider type: a growth past the 64-bit range must not wrap to a loss.
            const __int128 growth =
                static_cast<__int128>(situation.foundTotalBytes) - situation.previousRecoverableBytes;
            return preferences.largeOpportunityEnabled && growth > preferences.largeOpportunityDeltaBytes;
        }
        case NotificationAlertKind::scanCompleted:
            // Either a new group or any growth at all in the found total is enough.
            return preferences.scanCompletedEnabled &&
                   (situation.hasNewGroup || situation.foundTotalBytes > situation.previousRecoverableBytes);
    }
    // Reached only for a value outside the listed cases.
    return false;
}

bool isCoolingDown(NotificationAlertKind kind, const NotificationLastFired& lastFired, const QDateTime& now)
{
    const auto found = lastFired.find(kind);
    // A kind with no record, or with an invalid date, is never cooling down.
    if (found == lastFired.end() || !found->second.isValid()) return false;
    // A last-fired date after now gives a negative interval; clamped to zero, it counts as having
    // just fired.
    const qint64 elapsedMs = std::max<qint64>(0, found->second.msecsTo(now));
    return elapsedMs < std::chrono::duration_cast<std::chrono::milliseconds>(coolDown).count();
}

NotificationLastFired withFutureDatesAsNow(NotificationLastFired lastFired, const QDateTime& now)
{
    for (auto& [kind, date] : lastFired) {
        if (date.isValid() && date > now) date = now;
    }
    return lastFired;
}

std::vector<NotificationAlertKind> chooseKinds(const Situation& situation)
{
    std::vector<NotificationAlertKind> chosen;
    for (const NotificationAlertKind kind : allNotificationAlertKinds) {
        if (conditionHolds(kind, situation) && !isCoolingDown(kind, situation.lastFired, situation.now)) {
            chosen.push_back(kind);
        }
    }
    return chosen;
}

}  // namespace vessa::ScanAlerts
