#pragma once

#include "probes/CommandRunning.h"

namespace vessa {

// Starts a program directly (no shell) with standard input on /dev/null, reads its standard
// output to the end and discards its standard error. Holds no state: safe from any thread.
// A program killed by a signal reports 128 + the signal; a run past its time limit or
// cancelled through the token has its whole process group killed and reports 128 + SIGKILL
// with empty output; a run cancelled before it starts, or one that cannot start, reports -1.
class SystemCommandRunner final : public CommandRunning {
public:
    CommandResult run(const QString& executablePath, const QStringList& arguments,
                      std::chrono::milliseconds timeLimit = defaultTimeLimit, std::stop_token stop = {}) const override;

    // Strict UTF-8 decoding: any invalid byte makes the whole text empty.
    static QString decodeUtf8(const QByteArray& bytes);
};

}  // namespace vessa
