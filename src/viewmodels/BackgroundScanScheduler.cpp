/*
 * Implements the tick-driven refresh: a five-minute one-shot timer re-arms itself on each tick,
 * compares the clock with the last-run date in the defaults, and once 21,600 seconds have passed
 * stores the new date and runs the gates and the fire action. handleFire wraps the completion so
 * it runs once and keeps firing_ set until the action reports back, which makes ticks skip
 * meanwhile. stop ends re-arming for good; shared ties it to application shutdown.
 */
#include "viewmodels/BackgroundScanScheduler.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>

namespace vessa {

BackgroundScanScheduler::BackgroundScanScheduler(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    if (!services_.clock) services_.clock = SystemClock::shared();
    if (!services_.timers) services_.timers = QtTimers::shared();
    // Without a store the scheduler keeps its date in memory only.
    if (!services_.defaults) services_.defaults = std::make_shared<UserDefaults>();
    // The closure holds its own shared pointer to the defaults store, so the store stays alive as
    // long as the closure does.
    isEnabled = [defaults = services_.defaults] { return isBackgroundRefreshEnabled(*defaults); };
}

BackgroundScanScheduler::~BackgroundScanScheduler()
{
    stop();
}

BackgroundScanScheduler& BackgroundScanScheduler::shared(Services services)
{
    // The lambda runs only on the first call; services passed by later calls are never read.
    static BackgroundScanScheduler* instance = [&services] {
        auto* scheduler = new BackgroundScanScheduler(std::move(services));
        // The tick's timer lives on the application's event loop: it goes before the loop does.
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, scheduler, &BackgroundScanScheduler::stop);
            QObject::connect(app, &QObject::destroyed, scheduler, &BackgroundScanScheduler::stop);
        }
        return scheduler;
    }();
    return *instance;
}

bool BackgroundScanScheduler::checkFullDiskAccess()
{
    return true;
}

bool BackgroundScanScheduler::isBackgroundRefreshEnabled(const UserDefaults& defaults)
{
    return defaults.boolValue(QString::fromLatin1(UserDefaultsKeys::backgroundRefreshEnabled)).value_or(true);
}

void BackgroundScanScheduler::scheduleIfNeeded()
{
    if (hasScheduled_) return;
    hasScheduled_ = true;
    // Without a stored date, now is stored: scheduling at 09:00 makes the first tick at or after
    // 15:00 the one that fires.
    if (!lastRun()) setLastRun(services_.clock->now());
    armTick();
}

void BackgroundScanScheduler::stop()
{
    stopped_ = true;
    if (tick_) tick_->cancel();
    tick_.reset();
}

void BackgroundScanScheduler::armTick()
{
    // After stop no timer is armed again, including by a tick already on its way.
    if (stopped_) return;
    QPointer<BackgroundScanScheduler> self(this);
    // The timer keeps only a QPointer, so a tick arriving after the scheduler is deleted does
    // nothing.
    tick_ = services_.timers->after(tickInterval, [self] {
        if (self) self->tick();
    });
}

void BackgroundScanScheduler::tick()
{
    // Re-arming first keeps the tick going through every early return below.
    armTick();
    // A fire still running keeps the next one waiting: fires never overlap.
    if (firing_) return;
    const QDateTime now = services_.clock->now();
    const std::optional<QDateTime> last = lastRun();
    // A date in the future (a clock set back) counts as now, so it cannot block fires for good.
    if (!last || *last > now) {
        setLastRun(now);
        return;
    }
    // With last 09:00 and a tick at 14:58, 21,480 seconds is under 21,600 and nothing happens; the
    // tick at 15:03 (21,780) fires.
    if (last->secsTo(now) < interval.count()) return;
    // The date is stored before the gates run, so a fire turned away by a gate still counts as
    // this interval's run.
    setLastRun(now);
    handleFire([] {});
}

void BackgroundScanScheduler::handleFire(Completion done)
{
    // Exactly one completion per fire, however the action behaves.
    auto finish = [done = std::make_shared<Completion>(std::move(done))] {
        if (auto call = std::exchange(*done, {})) call();
    };
    // Gates run in order and stop at the first that fails; a null isEnabled counts as on.
    const bool passes = hasFullDiskAccess() && (!isEnabled || isEnabled()) && !isScanActive();
    // A rejected fire finishes at once and never sets firing_.
    if (!passes || !onFire) {
        finish();
        return;
    }
    firing_ = true;
    QPointer<BackgroundScanScheduler> self(this);
    // The flag turns repeated calls of the action's completion into no-ops, so firing_ is cleared
    // and finish runs only on the first.
    auto ended = std::make_shared<bool>(false);
    onFire([self, finish, ended] {
        if (*ended) return;
        *ended = true;
        // If the scheduler has been deleted meanwhile, only the caller's completion still runs.
        if (self) self->firing_ = false;
        finish();
    });
}

std::optional<QDateTime> BackgroundScanScheduler::lastRun() const
{
    const auto text = services_.defaults->string(QString::fromLatin1(lastRunKey));
    if (!text) return std::nullopt;
    // A stored text that does not parse as an ISO date counts as no date, and the next tick
    // overwrites it with now.
    QDateTime when = QDateTime::fromString(*text, Qt::ISODate);
    if (!when.isValid()) return std::nullopt;
    return when;
}

void BackgroundScanScheduler::setLastRun(const QDateTime& when)
{
    // Stored as UTC in ISO form, so a date read back compares by the same instant whatever the
    // local time zone.
    services_.defaults->setString(QString::fromLatin1(lastRunKey), when.toUTC().toString(Qt::ISODate));
}

}  // namespace vessa
