#pragma once

#include "probes/CommandRunning.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vessa::test {

// Answers runs from a table keyed by program and arguments and records every call.
// A call that is not in the table answers (-1, ""), as a program that cannot be started.
class FakeCommandRunner final : public CommandRunning {
public:
    struct Call {
        QString executablePath;
        QStringList arguments;
        friend bool operator==(const Call&, const Call&) = default;
    };

    void answer(const QString& executablePath, const QStringList& arguments, CommandResult result);
    CommandResult run(const QString& executablePath, const QStringList& arguments,
                      std::chrono::milliseconds timeLimit = defaultTimeLimit, std::stop_token stop = {}) const override;
    std::vector<Call> calls() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<QString, QStringList>, CommandResult> answers_;
    mutable std::vector<Call> calls_;
};

}  // namespace vessa::test
