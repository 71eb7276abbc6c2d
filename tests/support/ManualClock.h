#pragma once

#include "platform/Clock.h"

#include <atomic>
#include <map>
#include <mutex>

namespace vessa::test {

// A clock and timer source that only moves when a test advances it. Due timers fire in
// order of their deadline, on the thread that calls advance(). Timers, like QTimer, run on
// steady time: set() changes the system time alone and fires nothing. A timer whose handle is
// dropped is cancelled, as with the real timers.
class ManualClock final : public Clock, public Timers {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

    QDateTime now() const override;
    std::chrono::steady_clock::time_point steadyNow() const override;
    std::shared_ptr<TimerHandle> after(std::chrono::milliseconds delay, std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    void set(QDateTime to);
    int pendingTimers() const;

private:
    struct Entry {
        std::function<void()> callback;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    mutable std::mutex mutex_;
    QDateTime now_;
    std::chrono::steady_clock::time_point steady_{std::chrono::hours(1)};
    std::multimap<std::chrono::steady_clock::time_point, Entry> timers_;
};

}  // namespace vessa::test
