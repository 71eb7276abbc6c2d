/*
 * Drives CleanupViewModel::sendScanNotifications against the world's fake notifier, clock, volume
 * and defaults to pin down the alert round that follows a scan. A round hands kinds to the
 * notifier one at a time, lowSpace before largeNewOpportunity before scanCompleted. It waits for
 * each answer or gives up after five seconds, then calls the completion once the round ends. Only
 * a delivery answered true is recorded in the last-fired store, stamped with the time the round
 * began, and that record keeps the kind quiet for a day. In a development host, or once the model
 * is destroyed, nothing is recorded.
 */
#include "viewmodels/CleanupViewModel.h"

#include "GroupFixtures.h"
#include "ViewModelFakes.h"
#include "engine/NotificationService.h"
#include "model/NotificationPreferences.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace vessa::test {
namespace {

using Kind = NotificationAlertKind;

// A model that has just finished a full scan finding `found` bytes.
std::unique_ptr<CleanupViewModel> afterFullScan(ViewModelWorld& world, qint64 found)
{
    // The single listed item and the found total carry the same byte count; the notification cases
    // follow the found total, since the authorization case sets only that.
    auto model = world.make();
    model->setGroups({group("discover.misc", CleanupSection::caches(), {item("/h/big", found)})});
    model->setFoundTotalBytes(found);
    return model;
}

TEST(CleanupViewModelAlert, ALargeFindIsAnnouncedOnceADay)
{
    ViewModelWorld world;
    // Six billion bytes calls for largeNewOpportunity. The world's default volume figure raises no
    // lowSpace, and scanCompleted stays off unless enabled, so exactly one delivery is expected.
    auto model = afterFullScan(world, 6'000'000'000);

    int done = 0;
    model->sendScanNotifications([&] { ++done; });
    ASSERT_EQ(world.notifier->deliveries.size(), 1u);
    EXPECT_EQ(world.notifier->deliveries[0].kind, Kind::largeNewOpportunity);
    // lowSpaceBytes carries the volume's available bytes, as the next case shows with 1'000; here
    // it is the world's untouched figure.
    EXPECT_EQ(world.notifier->deliveries[0].lowSpaceBytes, 50'000'000'000);
    EXPECT_EQ(world.notifier->deliveries[0].opportunityBytes, 6'000'000'000);
    // The completion is held back until the notifier answers the pending delivery.
    EXPECT_EQ(done, 0);  // waits for the answer
    world.notifier->answerAll(true);
    EXPECT_EQ(done, 1);
    // One entry per fired kind, stamped with the clock's time; the clock has not moved since the
    // round began.
    const NotificationLastFired expected = {{Kind::largeNewOpportunity, world.clock->now()}};
    EXPECT_EQ(NotificationPreferencesStorage::loadLastFired(*world.defaults), expected);

    // An hour later the same find stays quiet and the record is not written again.
    const auto savedRecord = world.defaults->data(NotificationPreferencesStorage::lastFiredKey);
    world.clock->advance(std::chrono::hours(1));
    model->sendScanNotifications([&] { ++done; });
    // Within the cool-down the round ends at once: the completion runs with nothing handed to the
    // notifier.
    EXPECT_EQ(done, 2);
    EXPECT_EQ(world.notifier->deliveries.size(), 1u);
    // Comparing the raw stored bytes shows the record was not rewritten at all, not merely
    // rewritten with equal content.
    EXPECT_EQ(world.defaults->data(NotificationPreferencesStorage::lastFiredKey), savedRecord);

    // A day after it fired it may come again.
    world.clock->advance(std::chrono::hours(23));
    // One hour plus twenty-three makes exactly twenty-four since the recorded time, which is
    // enough for the kind to fire again.
    model->sendScanNotifications([&] { ++done; });
    EXPECT_EQ(world.notifier->deliveries.size(), 2u);
    world.notifier->answerAll(true);
    EXPECT_EQ(done, 3);
}

TEST(CleanupViewModelAlert, KindsAreHandedOverOneAtATimeWithTheCurrentTotal)
{
    ViewModelWorld world;
    NotificationPreferences preferences;
    preferences.scanCompletedEnabled = true;
    NotificationPreferencesStorage::savePreferences(preferences, *world.defaults);
    world.volume->info.availableBytes = 1'000;
    // Available bytes of 1'000 call for lowSpace, and the saved preference brings scanCompleted
    // in, so all three kinds take part in one round.
    auto model = afterFullScan(world, 6'000'000'000);

    bool done = false;
    model->sendScanNotifications([&] { done = true; });
    // Only one delivery is pending at a time; the next kind is handed over after the previous
    // answer.
    ASSERT_EQ(world.notifier->pendingCount(), 1);
    // Raising the total while the first answer is outstanding shows that each kind reads the found
    // total when it is handed over. The second delivery therefore carries 7'000'000'000, not the
    // 6'000'000'000 the round started with.
    model->setFoundTotalBytes(7'000'000'000);
    world.notifier->answerNext(true);
    // The second kind, largeNewOpportunity, is refused.
    world.notifier->answerNext(false);
    world.notifier->answerNext(true);
    EXPECT_TRUE(done);

    ASSERT_EQ(world.notifier->deliveries.size(), 3u);
    EXPECT_EQ(world.notifier->deliveries[0].kind, Kind::lowSpace);
    EXPECT_EQ(world.notifier->deliveries[0].lowSpaceBytes, 1'000);
    EXPECT_EQ(world.notifier->deliveries[1].kind, Kind::largeNewOpportunity);
    EXPECT_EQ(world.notifier->deliveries[1].opportunityBytes, 7'000'000'000);
    EXPECT_EQ(world.notifier->deliveries[2].kind, Kind::scanCompleted);
    // The refused kind keeps no date: its cool-down has not begun.
    const NotificationLastFired expected = {{Kind::lowSpace, world.clock->now()},
                                            {Kind::scanCompleted, world.clock->now()}};
    EXPECT_EQ(NotificationPreferencesStorage::loadLastFired(*world.defaults), expected);
}

// A notifier that does not answer holds nothing up: after a few seconds the delivery is given up,
// not recorded, and the next kind goes; its late answer changes nothing.
TEST(CleanupViewModelAlert, AnUnansweredDeliveryIsGivenUpAndNotRecorded)
{
    ViewModelWorld world;
    world.volume->info.availableBytes = 1'000;
    auto model = afterFullScan(world, 6'000'000'000);

    int done = 0;
    const QDateTime roundBegan = world.clock->now();
    model->sendScanNotifications([&] { ++done; });
    ASSERT_EQ(world.notifier->deliveries.size(), 1u);
    EXPECT_EQ(world.notifier->deliveries[0].kind, Kind::lowSpace);
    // At 4'999 ms the first delivery is still awaited; one more millisecond reaches the
    // five-second limit and the next kind goes.
    world.clock->advance(std::chrono::milliseconds(4'999));
    EXPECT_EQ(world.notifier->deliveries.size(), 1u);
    world.clock->advance(std::chrono::milliseconds(1));
    ASSERT_EQ(world.notifier->deliveries.size(), 2u);
    EXPECT_EQ(world.notifier->deliveries[1].kind, Kind::largeNewOpportunity);
    // The given-up lowSpace delivery left no record.
    EXPECT_TRUE(NotificationPreferencesStorage::loadLastFired(*world.defaults).empty());

    world.notifier->answerNext(true);  // the given-up one, late
    EXPECT_TRUE(NotificationPreferencesStorage::loadLastFired(*world.defaults).empty());
    // The late answer neither records lowSpace nor ends the round; only the answer to the delivery
    // now pending does.
    EXPECT_EQ(done, 0);
    world.notifier->answerNext(true);
    EXPECT_EQ(done, 1);
    // The record is stamped with the time the round began, five seconds before the clock's current
    // time.
    const NotificationLastFired expected = {{Kind::largeNewOpportunity, roundBegan}};
    EXPECT_EQ(NotificationPreferencesStorage::loadLastFired(*world.defaults), expected);
    world.clock->advance(std::chrono::seconds(10));
    // Once the round has ended, the give-up timer does not call the completion a second time.
    EXPECT_EQ(done, 1);
}

// A last-fired date in the future (the clock was set back) counts as now: the kind rests a day
// from now, and the stored date says so.
TEST(CleanupViewModelAlert, AFutureLastFiredDateCountsAsNow)
{
    ViewModelWorld world;
    auto model = afterFullScan(world, 6'000'000'000);
    NotificationPreferencesStorage::saveLastFired({{Kind::largeNewOpportunity, world.clock->now().addDays(30)}},
                                                  *world.defaults);
    // Called without a completion. The future date is treated as firing now, so nothing is
    // delivered and the stored date is rewritten to the current time.
    model->sendScanNotifications();
    EXPECT_TRUE(world.notifier->deliveries.empty());
    const NotificationLastFired expected = {{Kind::largeNewOpportunity, world.clock->now()}};
    EXPECT_EQ(NotificationPreferencesStorage::loadLastFired(*world.defaults), expected);

    world.clock->advance(std::chrono::hours(24));
    model->sendScanNotifications();
    // Twenty-four hours after the rewritten date the kind fires again, where the original date
    // would have kept it quiet for thirty days.
    EXPECT_EQ(world.notifier->deliveries.size(), 1u);
}

// A notification centre whose answers the cases set; it answers at once.
class ScriptedCenter final : public NotificationCenter {
public:
    // Authorized by default, so the plain case reaches add.
    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::authorized;
    bool requestFails = false;
    int added = 0;

    // Calls back synchronously, passing requestFails as the second argument so that a case can
    // make the request fail.
    void requestAuthorization(unsigned, std::function<void(bool, bool)> completion) override
    {
        completion(false, requestFails);
    }
    void authorizationStatus(std::function<void(NotificationAuthorizationStatus)> completion) override
    {
        completion(status);
    }
    // Counts each request handed over, then completes at once.
    void add(const NotificationRequest&, std::function<void(bool)> completion) override
    {
        ++added;
        completion(false);
    }
};

TEST(CleanupViewModelAlert, OnlyAlertsThatReachedTheUserStartTheirCoolDown)
{
    struct Case {
        const char* name;
        NotificationAuthorizationStatus status;
        bool requestFails;
        bool recorded;
    };
    const Case cases[] = {
        {"delivered", NotificationAuthorizationStatus::authorized, false, true},
        {"refused by the user", NotificationAuthorizationStatus::denied, false, false},
        {"no notification server", NotificationAuthorizationStatus::notDetermined, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewModelWorld world;
        auto center = std::make_shared<ScriptedCenter>();
        center->status = c.status;
        center->requestFails = c.requestFails;
        // Built by hand so that its NotificationService wraps the scripted centre rather than the
        // world's notifier; no groups are set, so the found total alone calls for
        // largeNewOpportunity.
        const auto model = std::make_unique<CleanupViewModel>(
            world.executor, world.scanCacheStore(), world.enrichmentStore(), world.demotedPathsStore(),
            std::make_shared<NotificationService>(center), world.services());
        model->setFoundTotalBytes(6'000'000'000);

        bool done = false;
        model->sendScanNotifications([&] { done = true; });
        // The centre answers synchronously, so the round ends within the call in every case.
        EXPECT_TRUE(done);
        // With a denied status, or a failed authorization request, add is never reached.
        EXPECT_EQ(center->added, c.recorded ? 1 : 0);
        EXPECT_EQ(NotificationPreferencesStorage::loadLastFired(*world.defaults).size(), c.recorded ? 1u : 0u);
        // When nothing reached the user, the last-fired key is not written at all, not even as an
        // empty record.
        EXPECT_EQ(world.defaults->data(NotificationPreferencesStorage::lastFiredKey).has_value(), c.recorded);
    }
}

TEST(CleanupViewModelAlert, NothingIsReadOrSentInADevelopmentHostOrAfterTheModelIsGone)
{
    ViewModelWorld world;
    {
        ScopedEnvironment environment;
        // Setting this variable makes the model treat its host as a development host.
        environment.set("XCTestConfigurationFilePath", "");
        const auto model = afterFullScan(world, 6'000'000'000);
        // Available bytes of 1 would call for lowSpace if the volume were read.
        world.volume->info.availableBytes = 1;
        bool done = false;
        model->sendScanNotifications([&] { done = true; });
        EXPECT_TRUE(done);
        // The volume is never queried: the whole round is skipped.
        EXPECT_EQ(world.volume->reads, 0);
        EXPECT_TRUE(world.notifier->deliveries.empty());
        EXPECT_FALSE(world.defaults->object(NotificationPreferencesStorage::lastFiredKey).has_value());
    }

    auto model = afterFullScan(world, 6'000'000'000);
    bool done = false;
    model->sendScanNotifications([&] { done = true; });
    // Destroying the model while its delivery is pending means the later answer finds no model, so
    // the completion stays uncalled and nothing is recorded.
    model.reset();
    world.notifier->answerAll(true);
    EXPECT_FALSE(done);
    EXPECT_FALSE(world.defaults->object(NotificationPreferencesStorage::lastFiredKey).has_value());
}

}  // namespace
}  // namespace vessa::test
