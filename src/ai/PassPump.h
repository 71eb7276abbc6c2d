#pragma once

#include "platform/Stream.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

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
