#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vessa {

class UserDefaults;

// Refreshes the scan in the background every six hours while the application runs. A coarse
// tick compares the clock with the date of the last fire kept in the user defaults, so a
// restart or a suspended machine does not push the refresh back. A fire tests three gates
// (full disk access, the background-refresh switch, not busy) and runs the fire action; the
// next fire waits until it has ended. Main thread only.
class BackgroundScanScheduler final : public QObject {
    Q_OBJECT

public:
    // Called once when a fire has ended (the activity's "finished").
    using Completion = std::function<void()>;
    // What a fire does; it calls done once when its work has ended.
    using FireAction = std::function<void(Completion done)>;

    static constexpr const char* identifier = "com.vessa.scan-refresh";
    static constexpr const char* lastRunKey = "vessa.backgroundRefreshLastRun";
    static constexpr std::chrono::seconds interval{21'600};
    static constexpr std::chrono::minutes tickInterval{5};

    struct Services {
        std::shared_ptr<const Clock> clock;
        std::shared_ptr<Timers> timers;
        std::shared_ptr<UserDefaults> defaults;  // the switch and the last fire; null: in memory
    };

    explicit BackgroundScanScheduler(Services services, QObject* parent = nullptr);
    ~BackgroundScanScheduler() override;

    // The process's scheduler, made by the first call with these services (the application's
    // user defaults; null clock and timers: the system's); later calls return the same one and
    // ignore theirs. Its tick stops when the application object is about to go.
    static BackgroundScanScheduler& shared(Services services);

    // Gate 1. Linux has no such permission: always true.
    static bool checkFullDiskAccess();
    // Gate 2: a stored Bool under "vessa.backgroundRefreshEnabled"; anything else, or
    // nothing, counts as on.
    static bool isBackgroundRefreshEnabled(const UserDefaults& defaults);

    // Replaceable parts, set before scheduling.
    std::function<bool()> hasFullDiskAccess = &BackgroundScanScheduler::checkFullDiskAccess;
    std::function<bool()> isEnabled;                            // default: the switch in the defaults
    std::function<bool()> isScanActive = [] { return false; };  // gate 3 (busy test)
    FireAction onFire;

    // Starts the tick once per process; later calls do nothing. Without a stored date the
    // first fire comes one interval from now.
    void scheduleIfNeeded();
    bool hasScheduled() const { return hasScheduled_; }
    // Stops the tick for good (the application is going).
    void stop();

    // One fire: the gates in order, then the fire action; done is called exactly once, when
    // the fire has ended, whatever happened.
    void handleFire(Completion done);
    bool isFiring() const { return firing_; }

private:
    void armTick();
    void tick();
    std::optional<QDateTime> lastRun() const;
    void setLastRun(const QDateTime& when);

    Services services_;
    bool hasScheduled_ = false;
    bool stopped_ = false;
    bool firing_ = false;
    std::shared_ptr<TimerHandle> tick_;
};

}  // namespace vessa
