#include "support/ManualClock.h"

#include <QTimeZone>

namespace vessa::test {

namespace {

class ManualTimerHandle final : public TimerHandle {
public:
    explicit ManualTimerHandle(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
    void cancel() override { *cancelled_ = true; }

private:
    std::shared_ptr<bool> cancelled_;
};

}  // namespace

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

QDateTime ManualClock::now() const
{
    std::lock_guard held(mutex_);
    return now_;
}

std::shared_ptr<TimerHandle> ManualClock::after(std::chrono::milliseconds delay, std::function<void()> callback)
{
    auto cancelled = std::make_shared<bool>(false);
    std::lock_guard held(mutex_);
    timers_.emplace(now_.addMSecs(delay.count()), Entry{std::move(callback), cancelled});
    return std::make_shared<ManualTimerHandle>(cancelled);
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    QDateTime target;
    {
        std::lock_guard held(mutex_);
        target = now_.addMSecs(by.count());
    }
    set(target);
}

void ManualClock::set(QDateTime to)
{
    for (;;) {
        Entry due;
        {
            std::lock_guard held(mutex_);
            auto first = timers_.begin();
            if (first == timers_.end() || first->first > to) {
                now_ = to;
                return;
            }
            now_ = first->first;
            due = std::move(first->second);
            timers_.erase(first);
        }
        if (!*due.cancelled) due.callback();
    }
}

int ManualClock::pendingTimers() const
{
    std::lock_guard held(mutex_);
    int count = 0;
    for (const auto& [when, entry] : timers_) {
        if (!*entry.cancelled) ++count;
    }
    return count;
}

}  // namespace vessa::test
