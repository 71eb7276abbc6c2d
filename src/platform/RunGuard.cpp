#include "platform/RunGuard.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace vessa::RunGuard {
namespace {

struct State {
    std::mutex mutex;
    std::function<bool(const QString&)> gate;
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
    std::function<bool(const QString&)> gate;
    {
        std::lock_guard locked(state().mutex);
        gate = state().gate;
    }
    return !gate || gate(filePath);
}

void setGate(std::function<bool(const QString& filePath)> gate)
{
    std::lock_guard locked(state().mutex);
    state().gate = std::move(gate);
}

void holdForTheRun(dev_t device, ino_t inode)
{
    std::lock_guard locked(state().mutex);
    state().held.emplace_back(device, inode);
}

void releaseForTheRun(dev_t device, ino_t inode)
{
    std::lock_guard locked(state().mutex);
    auto& held = state().held;
    if (const auto found = std::find(held.begin(), held.end(), std::pair{device, inode}); found != held.end())
        held.erase(found);
}

bool heldForTheRun(dev_t device, ino_t inode)
{
    std::lock_guard locked(state().mutex);
    const auto& held = state().held;
    return std::find(held.begin(), held.end(), std::pair{device, inode}) != held.end();
}

}  // namespace vessa::RunGuard
