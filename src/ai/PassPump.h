#pragma once

#include "platform/Stream.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace vessa {

// Drives a model pass on its owner's thread. A batch may finish while the pass is still
// starting batches, and would then ask for the next step from inside the current one; such a
// request only makes the running loop take one more step.
class PassPump {
public:
    template <typename Step>
    void pump(Step&& step)
    {
        if (pumping_) {
            again_ = true;
            return;
        }
        pumping_ = true;
        do {
            again_ = false;
            step();
        } while (again_);
        pumping_ = false;
    }

private:
    bool pumping_ = false;
    bool again_ = false;
};

// The items in order, cut into batches of at most size items, at most maxBatches of them;
// items beyond the last batch are left out.
template <typename Item>
std::vector<std::vector<Item>> splitIntoBatches(const std::vector<Item>& items, std::size_t size,
                                                std::size_t maxBatches = std::numeric_limits<std::size_t>::max())
{
    std::vector<std::vector<Item>> batches;
    for (std::size_t first = 0; first < items.size() && batches.size() < maxBatches; first += size) {
        const std::size_t last = std::min(items.size(), first + size);
        batches.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(first),
                             items.begin() + static_cast<std::ptrdiff_t>(last));
    }
    return batches;
}

using PassStopCallback = std::optional<std::stop_callback<std::function<void()>>>;

// When the consumer cancels, calls (pass->*stop)() on the owner's thread while the pass still
// lives, so that a running request ends at once rather than before the next batch.
template <typename Pass>
void stopOnOwnerThread(PassStopCallback& callback, const std::stop_token& token, const Poster& poster,
                       std::weak_ptr<Pass> pass, void (Pass::*stop)())
{
    callback.emplace(token, std::function<void()>([pass = std::move(pass), poster, stop] {
                         poster([pass, stop] {
                             if (const auto alive = pass.lock()) (alive.get()->*stop)();
                         });
                     }));
}

}  // namespace vessa
