#pragma once

#include <functional>
#include <utility>

namespace vessa {

// Runs release on a thread kept for freeing memory, one piece after another.
void releaseOnReleaseThread(std::function<void()> release);

// Lets go of what a large list leaves behind off the main thread. Freeing a copy of every
// listed item takes the main thread longer than a frame; where another owner still holds a
// thing, only the count drops there. A thread of its own, not the work pool, so that a scan
// keeping the pool busy does not keep old lists in memory.
template <class... Held>
void releaseAside(Held&&... held)
{
    releaseOnReleaseThread([... held = std::forward<Held>(held)] {});
}

}  // namespace vessa
