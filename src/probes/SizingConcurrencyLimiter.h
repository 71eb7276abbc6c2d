#pragma once

#include <QtGlobal>

#include <atomic>
#include <semaphore>

namespace vessa {

// A counting semaphore shared by every measurement of one scan: at most maxConcurrent
// run at once, further callers block their thread until a unit is free.
class SizingConcurrencyLimiter final {
public:
    static constexpr qint64 defaultMaxConcurrent = 10;

    // A limit below 1 would block every measurement for good, so it counts as 1.
    explicit SizingConcurrencyLimiter(qint64 maxConcurrent = defaultMaxConcurrent);
    SizingConcurrencyLimiter(const SizingConcurrencyLimiter&) = delete;
    SizingConcurrencyLimiter& operator=(const SizingConcurrencyLimiter&) = delete;

    qint64 maxConcurrent() const { return maxConcurrent_; }

    void wait()
    {
        ++waiting_;
        semaphore_.acquire();
        --waiting_;
    }
    void signal() { semaphore_.release(); }
    // How many callers are blocked in wait() for a unit right now.
    qint64 waiting() const { return waiting_.load(); }

private:
    const qint64 maxConcurrent_;
    std::counting_semaphore<> semaphore_;
    std::atomic<qint64> waiting_{0};
};

}  // namespace vessa
