/*
 * Polls the pool every 200 microseconds until it is quiet, forking anyway after five seconds, so a
 * pool that never settles delays the fork but cannot block it.
 */
#include "support/QuietFork.h"

#include "platform/WorkPool.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace vessa::test {

pid_t forkWhenPoolIsQuiet()
{
    const WorkPool& pool = WorkPool::shared();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pool.isQuiet() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return ::fork();
}

}  // namespace vessa::test
