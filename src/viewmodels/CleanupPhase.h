#pragma once

#include <QString>

namespace vessa {

// The cleanup list's state machine. A scan or a delete is refused while one runs; an error
// counts as not busy and is left only by the next scan or delete.
struct CleanupPhase {
    enum class Kind { error, idle, scanning, cleaning };

    Kind kind = Kind::idle;
    QString message;  // the joined error texts; empty for every other kind

    static CleanupPhase error(QString message) { return {Kind::error, std::move(message)}; }
    static CleanupPhase idle() { return {Kind::idle, {}}; }
    static CleanupPhase scanning() { return {Kind::scanning, {}}; }
    static CleanupPhase cleaning() { return {Kind::cleaning, {}}; }

    bool isBusy() const { return kind == Kind::scanning || kind == Kind::cleaning; }

    // Same kind and, for an error, the same message.
    friend bool operator==(const CleanupPhase& a, const CleanupPhase& b)
    {
        return a.kind == b.kind && (a.kind != Kind::error || a.message == b.message);
    }
};

}  // namespace vessa
