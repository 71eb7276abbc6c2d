#include "platform/RunGuard.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace vessa::RunGuard {
namespace {

// Two locks: the gate is called under its own, and calls into the lock holder, which records its
// folders under the other.
struct State {
    std::mutex gateMutex;
    std::function<bool(const QString&)> gate;
    std::mutex heldMutex;
    std::vector<std::pair<dev_t, ino_t>> held;
};

State& state()
{
    static State shared;
    return shared;
}

}  // namespace

bool mayWrite(const QString& filePath)
{
    // Asked under the lock, so that a gate cleared by its owner going is never called after.
    std::lock_guard locked(state().gateMutex);
    return !state().gate || state().gate(filePath);
}

void setGate(std::function<bool(const QString& filePath)> gate)
{
    std::lock_guard locked(state().gateMutex);
    state().gate = std::move(gate);
}

void holdForTheRun(dev_t device, ino_t inode)
{
    std::lock_guard locked(state().heldMutex);
    state().held.emplace_back(device, inode);
}

void releaseForTheRun(dev_t device, ino_t inode)
{
    std::lock_guard locked(state().heldMutex);
    auto& held = state().held;
    if (const auto found = std::find(held.begin(), held.end(), std::pair{device, inode}); found != held.end())
        held.erase(found);
}

bool heldForTheRun(dev_t device, ino_t inode)
{
    std::lock_guard locked(state().heldMutex);
    const auto& held = state().held;
    return std::find(held.begin(), held.end(), std::pair{device, inode}) != held.end();
}

}  // namespace vessa::RunGuard
