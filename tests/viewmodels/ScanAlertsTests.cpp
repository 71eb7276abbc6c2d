/*
 * Checks ScanAlerts::chooseKinds against one fixed instant. Each case builds a Situation from
 * found and available bytes, an earlier total, preferences and last-fired times, then compares the
 * chosen alert kinds in order. Further cases pin the edges of the one-day rest after a kind fires.
 * They also show that withFutureDatesAsNow pulls future records back to now before isCoolingDown
 * reads them.
 */
#include "viewmodels/ScanAlerts.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace vessa::test {
namespace {

using Kind = NotificationAlertKind;

// The fixed instant from which every fired time and cool-down in these cases is measured.
const QDateTime now(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

// A scan that leaves the earlier total at its default and treats any found bytes as a new group.
ScanAlerts::Situation fullScan(qint64 found, qint64 available)
{
    ScanAlerts::Situation situation;
    situation.foundTotalBytes = found;
    situation.availableBytes = available;
    situation.hasNewGroup = found > 0;
    situation.now = now;
    return situation;
}

TEST(ScanAlerts, ConditionsFireOnlyPastTheirThresholds)
{
    struct Case {
        const char* name;
        ScanAlerts::Situation situation;
        std::vector<Kind> chosen;
    };
    auto completedOn = [](ScanAlerts::Situation s) {
        s.preferences.scanCompletedEnabled = true;
        return s;
    };
    // An incremental scan with 50 GB free, where growth of a few bytes cannot reach the large-find
    // threshold, so only the completed-scan alert is in play.
    auto incremental = [](qint64 previous, qint64 found, bool newGroup) {
        ScanAlerts::Situation s = fullScan(found, 50'000'000'000);
        s.previousRecoverableBytes = previous;
        s.hasNewGroup = newGroup;
        s.preferences.scanCompletedEnabled = true;
        return s;
    };
    auto switchedOff = [](ScanAlerts::Situation s) {
        s.preferences.lowSpaceEnabled = false;
        s.preferences.largeOpportunityEnabled = false;
        return s;
    };
    // The thresholds read off the rows: lowSpace only below 10'000'000'000 available bytes, and
    // largeNewOpportunity only when growth exceeds 5'000'000'000. When several kinds fire, they
    // come as lowSpace, largeNewOpportunity, scanCompleted.
    const Case cases[] = {
        {"first scan finding 6 GB with 50 GB free",
         fullScan(6'000'000'000, 50'000'000'000),
         {Kind::largeNewOpportunity}},
        {"available exactly at the threshold", fullScan(0, 10'000'000'000), {}},
        {"available one byte below", fullScan(0, 9'999'999'999), {Kind::lowSpace}},
        {"growth exactly the delta", fullScan(5'000'000'000, 50'000'000'000), {}},
        {"growth one byte more", fullScan(5'000'000'001, 50'000'000'000), {Kind::largeNewOpportunity}},
        {"all three",
         completedOn(fullScan(7'000'000'000, 1)),
         {Kind::lowSpace, Kind::largeNewOpportunity, Kind::scanCompleted}},
        {"switched off", switchedOff(fullScan(7'000'000'000, 1)), {}},
        {"same groups, same total", incremental(300, 300, false), {}},
        {"same total, a new group", incremental(300, 300, true), {Kind::scanCompleted}},
        {"same groups, the total grew", incremental(300, 301, false), {Kind::scanCompleted}},
        {"a shrinking total far below zero does not wrap",
         incremental(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), false),
         {}},
    };
    // The last row subtracts the lowest qint64 from the highest; a wrapped difference would look
    // like huge growth, so the empty result shows the comparison does not overflow.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScanAlerts::chooseKinds(c.situation), c.chosen);
    }
}

TEST(ScanAlerts, AKindRestsForADayAfterItFired)
{
    struct Case {
        const char* name;
        std::optional<qint64> firedSecondsAgo;
        bool chosen;
    };
    // The rest lasts 86'400 seconds: a record exactly one day old frees the kind, one second less
    // keeps it resting, and a record in the future keeps it resting too.
    const Case cases[] = {
        {"never fired", std::nullopt, true},
        {"an hour ago", 3'600, false},
        {"one second short of a day", 86'399, false},
        {"exactly a day", 86'400, true},
        {"longer ago", 200'000, true},
        {"in the future (clock set back)", -60, false},
        {"far in the future", -30 * 86'400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanAlerts::Situation situation = fullScan(6'000'000'000, 50'000'000'000);
        // Only the largeNewOpportunity record can gate the result, because 6 GB found with 50 GB
        // free picks that kind alone.
        if (c.firedSecondsAgo) situation.lastFired[Kind::largeNewOpportunity] = now.addSecs(-*c.firedSecondsAgo);
        situation.lastFired[Kind::lowSpace] = now;  // another kind's record does not matter
        EXPECT_EQ(!ScanAlerts::chooseKinds(situation).empty(), c.chosen);
    }
}

// A date after now counts as now: the kind rests one cool-down from now, not until the future
// date plus a day.
TEST(ScanAlerts, AFutureDateRestsAKindForOneCoolDownFromNow)
{
    const NotificationLastFired stored = {{Kind::largeNewOpportunity, now.addDays(30)},
                                          {Kind::lowSpace, now.addSecs(-10)},
                                          {Kind::scanCompleted, now}};
    const NotificationLastFired expected = {{Kind::largeNewOpportunity, now},
                                            {Kind::lowSpace, now.addSecs(-10)},
                                            {Kind::scanCompleted, now}};
    // Only the future record changes; past and present records pass through as they were.
    const NotificationLastFired clamped = ScanAlerts::withFutureDatesAsNow(stored, now);
    EXPECT_EQ(clamped, expected);

    const QDateTime dayLater = now.addSecs(86'400);
    EXPECT_TRUE(ScanAlerts::isCoolingDown(Kind::largeNewOpportunity, clamped, now));
    EXPECT_FALSE(ScanAlerts::isCoolingDown(Kind::largeNewOpportunity, clamped, dayLater));
    // Without clamping, a record thirty days ahead still rests the kind one day from now.
    EXPECT_TRUE(ScanAlerts::isCoolingDown(Kind::largeNewOpportunity, stored, dayLater)) << "unclamped, it rests on";
}

}  // namespace
}  // namespace vessa::test
