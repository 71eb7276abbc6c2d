/*
 * Implements a clock that stands still until advance() moves wall and steady time together, with
 * timers kept in a multimap keyed by steady deadline. after() files a callback with a cancel flag
 * shared with the returned handle. advance() takes due entries one at a time under the mutex and
 * runs each callback unlocked, so callbacks may add timers, and any that fall due before the
 * target still fire in the same call.
 */
#include "support/ManualClock.h"

#include <QTimeZone>

namespace vessa::test {

namespace {

// Like the real handle, dropping the last copy cancels the timer: code that forgets to keep
// its handle loses its callback here as it does in the application.
class ManualTimerHandle final : public TimerHandle {
public:
    explicit ManualTimerHandle(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
    ~ManualTimerHandle() override { cancel(); }
    void cancel() override { *cancelled_ = true; }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

QDateTime ManualClock::now() const
{
    std::lock_guard held(mutex_);
    return now_;
}

std::chrono::steady_clock::time_point ManualClock::steadyNow() const
{
    std::lock_guard held(mutex_);
    return steady_;
}

std::shared_ptr<TimerHandle> ManualClock::after(std::chrono::milliseconds delay, std::function<void()> callback)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard held(mutex_);
    // A negative delay counts as zero, so the timer fires on the next advance, even advance(0);
    // equal deadlines fire in the order they were added.
    timers_.emplace(steady_ + std::max(delay, std::chrono::milliseconds(0)), Entry{std::move(callback), cancelled});
    return std::make_shared<ManualTimerHandle>(cancelled);
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    std::chrono::steady_clock::time_point target;
    {
        std::lock_guard held(mutex_);
        target = steady_ + std::max(by, std::chrono::milliseconds(0));
    }
    for (;;) {
        Entry due;
        {
            std::lock_guard held(mutex_);
            auto first = timers_.begin();
            // Example: steady at 1 h, timers at +100 ms and +300 ms, advance(200): the first pass
            // moves to +100 and fires it, the second moves to +200 and returns, leaving +300.
            const auto next = first == timers_.end() || first->first > target ? target : first->first;
            // Both clocks move together while time passes.
            now_ = now_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(next - steady_).count());
            steady_ = next;
            if (first == timers_.end() || first->first > target) return;
            due = std::move(first->second);
            timers_.erase(first);
        }
        // Cancelled entries are still taken out of the map, just not run.
        if (!*due.cancelled) due.callback();
    }
}

void ManualClock::set(QDateTime to)
{
    std::lock_guard held(mutex_);
    now_ = std::move(to);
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
