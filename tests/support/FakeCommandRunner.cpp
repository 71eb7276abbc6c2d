/*
 * Records each run and answers it from a table keyed by executable path and exact argument list,
 * under one mutex so concurrent runs and reads of the call log stay consistent.
 */
#include "support/FakeCommandRunner.h"

namespace vessa::test {

void FakeCommandRunner::answer(const QString& executablePath, const QStringList& arguments, CommandResult result)
{
    std::lock_guard held(mutex_);
    // A later answer for the same key replaces the earlier one.
    answers_[{executablePath, arguments}] = std::move(result);
}

CommandResult FakeCommandRunner::run(const QString& executablePath, const QStringList& arguments,
                                     std::chrono::milliseconds, std::stop_token) const
{
    std::lock_guard held(mutex_);
    // The call is logged before the lookup, so unanswered calls are recorded too.
    calls_.push_back({executablePath, arguments});
    const auto found = answers_.find({executablePath, arguments});
    // With no matching key, a default-constructed CommandResult is returned.
    if (found == answers_.end()) return {};
    return found->second;
}

std::vector<FakeCommandRunner::Call> FakeCommandRunner::calls() const
{
    std::lock_guard held(mutex_);
    return calls_;
}

}  // namespace vessa::test
