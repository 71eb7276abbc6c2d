#include "viewmodels/BackgroundScanScheduler.h"

#include "platform/UserDefaults.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

const QString kSwitch = UserDefaultsKeys::backgroundRefreshEnabled;
const QString kLastRun = BackgroundScanScheduler::lastRunKey;

// A scheduler on a manual clock and an in-memory store whose fire action records each fire
// and holds its completion until the test ends it.
struct SchedulerFixture {
    SchedulerFixture()
    {
        scheduler.onFire = [this](BackgroundScanScheduler::Completion done) {
            ++fires;
            pending = std::move(done);
        };
    }
    void endFire()
    {
        ASSERT_TRUE(pending);
        std::exchange(pending, {})();
    }

    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    UserDefaults defaults;
    BackgroundScanScheduler scheduler{{clock, clock, &defaults}};
    int fires = 0;
    BackgroundScanScheduler::Completion pending;
};

}  // namespace

TEST(BackgroundRefreshScheduler, GatesAreTestedInOrderAndEveryFireFinishesOnce)
{
    struct Case {
        const char* name;
        bool access;
        std::optional<UserDefaultsValue> stored;
        bool busy;
        bool scans;
        int testsRun;  // how many gates were asked
    };
    const Case cases[] = {
        {"all pass, switch absent", true, std::nullopt, false, true, 3},
        {"switch on", true, UserDefaultsValue(true), false, true, 3},
        {"switch off", true, UserDefaultsValue(false), false, false, 2},
        {"switch stored as text", true, UserDefaultsValue(QString("no")), false, true, 3},
        {"switch stored as data", true, UserDefaultsValue(QByteArray("0")), false, true, 3},
        {"no full disk access", false, std::nullopt, false, false, 1},
        {"busy", true, std::nullopt, true, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerFixture f;
        if (c.stored) f.defaults.set(kSwitch, *c.stored);
        int asked = 0;
        f.scheduler.hasFullDiskAccess = [&] { return ++asked, c.access; };
        const auto enabled = f.scheduler.isEnabled;
        f.scheduler.isEnabled = [&] { return ++asked, enabled(); };
        f.scheduler.isScanActive = [&] { return ++asked, c.busy; };
        int finished = 0;
        f.scheduler.handleFire([&] { ++finished; });
        EXPECT_EQ(asked, c.testsRun);
        EXPECT_EQ(f.fires, c.scans ? 1 : 0);
        if (c.scans) {
            EXPECT_EQ(finished, 0);  // the fire lasts as long as its work
            EXPECT_TRUE(f.scheduler.isFiring());
            f.endFire();
        }
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(f.scheduler.isFiring());
    }

    // No action set: the fire passes the gates, runs nothing and finishes. An action that
    // reports its end twice finishes the fire once.
    SchedulerFixture f;
    int finished = 0;
    f.scheduler.onFire = {};
    f.scheduler.handleFire([&] { ++finished; });
    f.scheduler.onFire = [](BackgroundScanScheduler::Completion done) {
        done();
        done();
    };
    f.scheduler.handleFire([&] { ++finished; });
    EXPECT_EQ(finished, 2);
}

TEST(BackgroundRefreshScheduler, FirstFireComesOneIntervalAfterSchedulingOncePerProcess)
{
    SchedulerFixture f;
    EXPECT_EQ(f.clock->pendingTimers(), 0);  // nothing runs before the main interface shows
    f.scheduler.scheduleIfNeeded();
    f.scheduler.scheduleIfNeeded();
    EXPECT_TRUE(f.scheduler.hasScheduled());
    EXPECT_EQ(f.clock->pendingTimers(), 1);
    EXPECT_EQ(f.defaults.string(kLastRun), f.clock->now().toString(Qt::ISODate));

    f.clock->advance(6h - 5min);
    EXPECT_EQ(f.fires, 0);
    f.clock->advance(5min);
    EXPECT_EQ(f.fires, 1);
    EXPECT_EQ(f.clock->pendingTimers(), 1);  // one tick, never two
}

TEST(BackgroundRefreshScheduler, AStoredDateMakesAFireDueAcrossARestart)
{
    struct Case {
        const char* name;
        std::chrono::seconds storedAgo;  // negative: in the future
        std::chrono::minutes firstFireAfter;
    };
    const Case cases[] = {
        {"overdue", 7h, 5min},
        {"nearly due", 6h - 10min, 10min},
        {"in the future counts as now", -24h, 6h + 5min},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerFixture f;
        f.defaults.setString(kLastRun, f.clock->now().addSecs(-c.storedAgo.count()).toString(Qt::ISODate));
        f.scheduler.scheduleIfNeeded();
        f.clock->advance(c.firstFireAfter - 5min);
        EXPECT_EQ(f.fires, 0);
        f.clock->advance(5min);
        EXPECT_EQ(f.fires, 1);
    }

    // Text that is no date counts as no date: the first fire comes one interval later.
    SchedulerFixture f;
    f.defaults.setString(kLastRun, "yesterday");
    f.scheduler.scheduleIfNeeded();
    f.clock->advance(6h - 5min);
    EXPECT_EQ(f.fires, 0);
    f.clock->advance(5min);
    EXPECT_EQ(f.fires, 1);
}

TEST(BackgroundRefreshScheduler, FiresNeverOverlap)
{
    SchedulerFixture f;
    f.scheduler.scheduleIfNeeded();
    f.clock->advance(6h);
    ASSERT_EQ(f.fires, 1);
    // Its scan outlasts a whole interval: no tick starts another fire meanwhile.
    f.clock->advance(13h);
    EXPECT_EQ(f.fires, 1);
    f.endFire();
    EXPECT_FALSE(f.scheduler.isFiring());
    // The overdue refresh comes at the next tick, then the interval holds again.
    f.clock->advance(5min);
    EXPECT_EQ(f.fires, 2);
    f.endFire();
    f.clock->advance(6h - 5min);
    EXPECT_EQ(f.fires, 2);
    f.clock->advance(5min);
    EXPECT_EQ(f.fires, 3);

    f.scheduler.stop();
    EXPECT_EQ(f.clock->pendingTimers(), 0);
}
