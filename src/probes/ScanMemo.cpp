#include "probes/ScanMemo.h"

namespace vessa {

ScanMemo::Answer ScanMemo::once(const QString& key, const std::function<Answer()>& compute)
{
    return once(key, compute, true);
}

void ScanMemo::ahead(const QString& key, const std::function<Answer()>& compute)
{
    once(key, compute, false);
}

ScanMemo::Answer ScanMemo::once(const QString& key, const std::function<Answer()>& compute, bool waitForOthers)
{
    std::promise<Answer> promise;
    {
        std::unique_lock lock(mutex_);
        if (const auto found = answers_.find(key); found != answers_.end()) {
            if (!waitForOthers) return std::nullopt;
            const std::shared_future<Answer> answer = found->second;
            // Waiting outside the lock lets other keys be worked out meanwhile.
            lock.unlock();
            return answer.get();
        }
        answers_.emplace(key, promise.get_future().share());
    }
    try {
        Answer answer = compute();
        promise.set_value(answer);
        return answer;
    } catch (...) {
        // Those waiting see the same failure instead of waiting for ever.
        promise.set_exception(std::current_exception());
        throw;
    }
}

}  // namespace vessa
