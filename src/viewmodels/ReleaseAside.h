#pragma once

#include "platform/WorkPool.h"

#include <utility>

namespace vessa {

// Lets go of what a large list leaves behind on a pool thread. Freeing a copy of every listed
// item takes the main thread longer than a frame; where another owner still holds a thing,
// only the count drops there.
template <class... Held>
void releaseAside(Held&&... held)
{
    WorkPool::shared().post([... held = std::forward<Held>(held)] {});
}

}  // namespace vessa
