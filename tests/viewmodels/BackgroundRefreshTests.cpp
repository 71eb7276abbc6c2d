#include "viewmodels/BackgroundScanScheduler.h"

#include "viewmodels/BackgroundScanCoordinator.h"
#include "viewmodels/CleanupViewModel.h"

#include "platform/UserDefaults.h"

#include "ScanFakes.h"
#include "ViewModelFakes.h"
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
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    BackgroundScanScheduler scheduler{{clock, clock, defaults}};
    int fires = 0;
    BackgroundScanScheduler::Completion pending;
};

}  // namespace

// Only the scheduler's own tests use the recording fire action.
namespace {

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
        if (c.stored) f.defaults->set(kSwitch, *c.stored);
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
    EXPECT_EQ(f.defaults->string(kLastRun), f.clock->now().toString(Qt::ISODate));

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
        f.defaults->setString(kLastRun, f.clock->now().addSecs(-c.storedAgo.count()).toString(Qt::ISODate));
        f.scheduler.scheduleIfNeeded();
        f.clock->advance(c.firstFireAfter - 5min);
        EXPECT_EQ(f.fires, 0);
        f.clock->advance(5min);
        EXPECT_EQ(f.fires, 1);
    }

    // Text that is no date counts as no date: the first fire comes one interval later.
    SchedulerFixture f;
    f.defaults->setString(kLastRun, "yesterday");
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

namespace {

// A cleanup view model whose scans run one fake probe, held at its gate until opened.
struct CoordinatorWorld {
    test::ViewModelWorld world;
    std::shared_ptr<test::ProbeGates> gates = std::make_shared<test::ProbeGates>();
    int scansStarted = 0;

    CleanupViewModel::Services services()
    {
        auto services = world.services();
        GroupMetadata metadata;
        metadata.id = "cache.npm";
        metadata.section = CleanupSection::caches();
        auto engine = test::engineOver({{metadata, std::nullopt}}, world.clock, world.home.path(), gates);
        services.scanEngineFactory = [this, engine] {
            ++scansStarted;
            return engine();
        };
        return services;
    }
    std::unique_ptr<CleanupViewModel> make() { return world.make(services()); }
};

}  // namespace

TEST(BackgroundRefreshCoordinator, ScansOnlyAPresentIdleRealModel)
{
    enum class Model { none, idle, error, scanning, cleaning, released, demonstration };
    struct Case {
        const char* name;
        Model model;
        bool scans;
    };
    const Case cases[] = {
        {"no model yet", Model::none, false},
        {"idle", Model::idle, true},
        {"error phase is not busy", Model::error, true},
        {"scanning", Model::scanning, false},
        {"deleting", Model::cleaning, false},
        {"released", Model::released, false},
        {"demonstration data", Model::demonstration, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorWorld w;
        BackgroundScanCoordinator coordinator;
        std::unique_ptr<CleanupViewModel> model =
            c.model == Model::demonstration ? CleanupViewModel::heroSample(w.services()) : w.make();
        if (c.model != Model::none) coordinator.setViewModel(model.get());
        if (c.model == Model::error) model->setPhase(CleanupPhase::error("x: failed"));
        if (c.model == Model::scanning) model->setPhase(CleanupPhase::scanning());
        if (c.model == Model::cleaning) model->setPhase(CleanupPhase::cleaning());
        if (c.model == Model::released) model.reset();
        EXPECT_EQ(coordinator.isScanActive(), c.model == Model::scanning || c.model == Model::cleaning);

        int ended = 0;
        coordinator.run([&] { ++ended; });
        EXPECT_EQ(w.scansStarted, c.scans ? 1 : 0);
        if (c.scans) {
            EXPECT_EQ(ended, 0);  // the run lasts as long as its scan
            EXPECT_EQ(model->phase(), CleanupPhase::scanning());
            w.gates->open("cache.npm");
            ASSERT_TRUE(test::pumpEventsUntil([&] { return ended > 0; }));
            EXPECT_EQ(model->phase(), CleanupPhase::idle());
        }
        EXPECT_EQ(ended, 1);
    }
}

TEST(BackgroundRefreshCoordinator, AModelReleasedMidScanEndsTheRunOnce)
{
    CoordinatorWorld w;
    BackgroundScanCoordinator coordinator;
    auto model = w.make();
    coordinator.setViewModel(model.get());
    int ended = 0;
    coordinator.run([&] { ++ended; });
    ASSERT_EQ(w.scansStarted, 1);
    model.reset();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(coordinator.viewModel(), nullptr);
    w.gates->open("cache.npm");
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1);
}

// The wiring of the main interface: fires scan through the coordinator and are skipped while
// the list is busy; a fire lasts until its scan has ended.
TEST(BackgroundRefreshCoordinator, ScheduledFiresScanTheCleanupList)
{
    CoordinatorWorld w;
    auto model = w.make();
    SchedulerFixture f;
    BackgroundScanCoordinator coordinator;
    connectBackgroundRefresh(f.scheduler, coordinator, model.get());
    EXPECT_TRUE(f.scheduler.hasScheduled());

    // A fire during a delete scans nothing and ends at once.
    model->setPhase(CleanupPhase::cleaning());
    f.clock->advance(6h);
    EXPECT_EQ(w.scansStarted, 0);
    EXPECT_FALSE(f.scheduler.isFiring());
    model->setPhase(CleanupPhase::idle());

    f.clock->advance(6h);
    EXPECT_EQ(w.scansStarted, 1);
    EXPECT_TRUE(f.scheduler.isFiring());
    w.gates->open("cache.npm");
    ASSERT_TRUE(test::pumpEventsUntil([&] { return !f.scheduler.isFiring(); }));
    EXPECT_EQ(model->phase(), CleanupPhase::idle());
}
