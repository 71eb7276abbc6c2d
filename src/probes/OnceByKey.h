#pragma once

#include <QString>

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>

namespace vessa {

// Values worked out at most once per key, by the first caller on its own thread; callers that
// come while it works wait for its value (or its failure). Safe from any thread.
template <typename Value>
class OnceByKey {
public:
    // The value under key. waitForOthers false: nothing, at once, when another caller has
    // worked it out or is working it out.
    std::optional<Value> get(const QString& key, const std::function<Value()>& compute, bool waitForOthers = true)
    {
        std::promise<Value> promise;
        {
            std::unique_lock lock(mutex_);
            if (const auto found = values_.find(key); found != values_.end()) {
                if (!waitForOthers) return std::nullopt;
                const std::shared_future<Value> value = found->second;
                // Waiting outside the lock lets other keys be worked out meanwhile.
                lock.unlock();
                return value.get();
            }
            values_.emplace(key, promise.get_future().share());
        }
        try {
            Value value = compute();
            promise.set_value(value);
            return value;
        } catch (...) {
            // Those waiting see the same failure instead of waiting for ever.
            promise.set_exception(std::current_exception());
            throw;
        }
    }

private:
    std::mutex mutex_;
    std::map<QString, std::shared_future<Value>> values_;
};

}  // namespace vessa
