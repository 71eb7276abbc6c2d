#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace vessa {

// The time source of everything that measures or waits; tests use a manual clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // For measuring durations: never moves back or jumps when the system time is changed.
    // Clocks without one of their own count from the wall clock.
    virtual std::chrono::steady_clock::time_point steadyNow() const;
};

// A pending timer; cancelling is idempotent and safe after it fired. Dropping the last copy of
// the handle cancels the timer: whoever waits for it keeps the handle.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
};

// One-shot timers. The callback runs on the thread that owns the timer source (the main
// thread in production), never after cancel() returned on that thread.
class Timers {
public:
    virtual ~Timers() = default;
    virtual std::shared_ptr<TimerHandle> after(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::chrono::steady_clock::time_point steadyNow() const override;
    static std::shared_ptr<SystemClock> shared();
};

// QTimer-based timers on the calling thread's event loop.
class QtTimers final : public Timers {
public:
    std::shared_ptr<TimerHandle> after(std::chrono::milliseconds delay, std::function<void()> callback) override;
    static std::shared_ptr<QtTimers> shared();
};

}  // namespace vessa
