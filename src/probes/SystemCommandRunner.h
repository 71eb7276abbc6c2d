#pragma once

#include "probes/CommandRunning.h"

namespace vessa {

// Starts a program directly (no shell) with standard input on /dev/null, reads its standard
// output to the end and discards its standard error. Holds no state: safe from any thread.
// A program killed by a signal reports 128 + the signal; a run past its time limit or
// cancelled through the token has its whole process group killed and reports 128 + SIGKILL
// with empty output; a run cancelled before it starts, or one that cannot start, reports -1.
// Output past outputLimit stops the tool the same way and marks the result. When the tool
// itself exits, whatever it left running in its process group is killed too; what is already
// in the pipe is read for a short grace, so a child that left the group and holds the pipe
// open cannot hold the run until its time limit.
class SystemCommandRunner final : public CommandRunning {
public:
    // Far above what du or docker print; a tool that prints more is not answering us.
    static constexpr qsizetype defaultOutputLimit = 8 * 1024 * 1024;
    static constexpr std::chrono::milliseconds exitGrace{250};

    explicit SystemCommandRunner(qsizetype outputLimit = defaultOutputLimit) : outputLimit_(outputLimit) {}

    CommandResult run(const QString& executablePath, const QStringList& arguments,
                      std::chrono::milliseconds timeLimit = defaultTimeLimit, std::stop_token stop = {}) const override;

    // Strict UTF-8 decoding: any invalid byte makes the whole text empty.
    static QString decodeUtf8(const QByteArray& bytes);

private:
    qsizetype outputLimit_;
};

}  // namespace vessa
