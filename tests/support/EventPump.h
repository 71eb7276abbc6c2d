#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <chrono>

namespace vessa::test {

// Runs the calling thread's event loop until done() holds, waking for each posted event
// rather than on a fixed tick. False when patience ran out first: only a failing test waits
// that long.
template <class Done>
bool pumpEventsUntil(Done&& done, std::chrono::milliseconds patience = std::chrono::seconds(10))
{
    const QDeadlineTimer deadline(patience);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

}  // namespace vessa::test
