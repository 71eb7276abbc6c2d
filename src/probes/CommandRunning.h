#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <stop_token>

namespace vessa {

struct CommandResult {
    int status = -1;  // -1 when the program could not be started
    QString output;   // standard output as UTF-8; "" when it is not valid UTF-8
    // The tool wrote more than a runner keeps and was stopped there: status is a failure
    // (128 + SIGKILL) and output is empty.
    bool outputOverLimit = false;
};

class CommandRunning {
public:
    static constexpr std::chrono::seconds defaultTimeLimit{120};

    virtual ~CommandRunning() = default;
    // Runs an absolute program path with an argument vector (never a shell). A run that
    // outlives timeLimit or sees its token stopped is killed and reports a failure.
    virtual CommandResult run(const QString& executablePath, const QStringList& arguments,
                              std::chrono::milliseconds timeLimit = defaultTimeLimit,
                              std::stop_token stop = {}) const = 0;
};

}  // namespace vessa
