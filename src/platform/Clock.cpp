/*
 * Supplies the real wall clock, steady clock and event-loop timers behind the Clock and Timers
 * interfaces. Each after() call makes its own single-shot QTimer, and the returned handle stops it
 * on cancel or on destruction.
 */
#include "platform/Clock.h"

#include <QPointer>
#include <QTimer>

namespace vessa {

std::chrono::steady_clock::time_point Clock::steadyNow() const
{
    // Maps wall milliseconds onto a steady time point, so a manual clock at 5000 ms past the epoch
    // yields 5000 ms. Durations then follow that clock's own time.
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now().toMSecsSinceEpoch()));
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::chrono::steady_clock::time_point SystemClock::steadyNow() const
{
    return std::chrono::steady_clock::now();
}

std::shared_ptr<SystemClock> SystemClock::shared()
{
    // One instance, created on the first call; every caller shares it.
    static const auto instance = std::make_shared<SystemClock>();
    return instance;
}

namespace {

class QtTimerHandle final : public TimerHandle {
public:
    explicit QtTimerHandle(QTimer* timer) : timer_(timer) {}
    ~QtTimerHandle() override { cancel(); }
    void cancel() override
    {
        // The QPointer is null once the timer has been deleted after firing, which makes cancel a
        // no-op then.
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_.clear();
        }
    }

private:
    QPointer<QTimer> timer_;
};

}  // namespace

std::shared_ptr<TimerHandle> QtTimers::after(std::chrono::milliseconds delay, std::function<void()> callback)
{
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    // The timer is the connection's context, so the connection ends with it. It deletes itself
    // after firing even while a handle is still held.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, callback = std::move(callback)] {
        timer->deleteLater();
        callback();
    });
    timer->start(delay);
    return std::make_shared<QtTimerHandle>(timer);
}

std::shared_ptr<QtTimers> QtTimers::shared()
{
    static const auto instance = std::make_shared<QtTimers>();
    return instance;
}

}  // namespace vessa
