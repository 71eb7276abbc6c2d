#pragma once

#include "model/NotificationPreferences.h"

#include <QDateTime>
#include <QtGlobal>

#include <chrono>
#include <vector>

// Which user alerts a finished scan deserves. Plain functions over values; the cleanup view
// model reads the inputs, hands the chosen kinds to the notifier and keeps the record.
namespace vessa::ScanAlerts {

// A kind is not handed over again until this long after it last reached the user.
inline constexpr std::chrono::seconds coolDown{86'400};

struct Situation {
    NotificationPreferences preferences;
    qint64 availableBytes = 0;            // of the home volume, now
    qint64 foundTotalBytes = 0;           // of the scan that ended
    qint64 previousRecoverableBytes = 0;  // found total when the scan began
    bool hasNewGroup = false;             // a listed group id was not listed when it began
    NotificationLastFired lastFired;
    QDateTime now;
};

// True when the kind's switch is on and its condition holds, ignoring the cool-down.
bool conditionHolds(NotificationAlertKind kind, const Situation& situation);
// How long a delivery may go unanswered before it is given up (and not recorded as delivered).
inline constexpr std::chrono::seconds answerTimeout{5};

// True when the kind last fired less than the cool-down before now; a date after now (a clock set
// back) counts as now.
bool isCoolingDown(NotificationAlertKind kind, const NotificationLastFired& lastFired, const QDateTime& now);
// The record with every date after now set to now, so that a clock set back rests a kind for one
// cool-down from now rather than until the future date has passed.
NotificationLastFired withFutureDatesAsNow(NotificationLastFired lastFired, const QDateTime& now);
// The kinds to hand over, in the order low space, large opportunity, scan completed.
std::vector<NotificationAlertKind> chooseKinds(const Situation& situation);

}  // namespace vessa::ScanAlerts
