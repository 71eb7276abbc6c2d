#pragma once

#include "probes/OnceByKey.h"

#include <QString>

#include <functional>
#include <optional>

namespace vessa {

// Answers that stay the same for the whole of one scan (where a tool lies and whether it
// answers), worked out once by the first probe that asks and shared with the others. Safe from
// any thread; a probe that asks while another works the answer out waits for it.
class ScanMemo {
public:
    using Answer = std::optional<QString>;

    // The answer kept under key; the first call works it out with compute, on its own thread.
    // compute must end once the scan is cancelled, as later callers wait for it.
    Answer once(const QString& key, const std::function<Answer()>& compute) { return *answers_.get(key, compute); }
    // Works the answer out ahead of the first call, unless it is known or being worked out
    // already: then returns at once, never waiting.
    void ahead(const QString& key, const std::function<Answer()>& compute) { answers_.get(key, compute, false); }

private:
    OnceByKey<Answer> answers_;
};

}  // namespace vessa
