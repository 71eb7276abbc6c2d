#pragma once

#include <functional>

namespace vessa::AppSupport {

// What a save's replace came to.
enum class ReplaceOutcome {
    replaced,
    // Another writer changed the place since the read: what it put there stays there (or is put
    // back, else kept beside it), and nothing of the save's was left. Read again and retry.
    changedSinceRead,
    // Nothing was written (a full disk, a folder in the place, a file system that cannot trade
    // places through a link) and the place holds what it held.
    failed,
};

// Moments inside a replace where tests act as another program would.
struct ReplaceSeams {
    // The temporary is on the disk and has not taken the place yet: after the read.
    std::function<void()> beforeReplace;
    // A trade brought out something other than what was read, and the trade back is still to come.
    std::function<void()> betweenExchanges;
};

}  // namespace vessa::AppSupport
