#pragma once

#include <array>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace vessa {

// The signals that ask a run to end from outside (SIGTERM at logout or from kill, SIGHUP when its
// terminal goes, SIGINT from Ctrl+C), turned into a call on the main thread's event loop, so that
// the run can end as it does when its window closes: everything torn down in order, its last
// settings saved. The handler only writes the signal's number into a pipe, whichever thread it
// interrupts; the call comes when the event loop reads the pipe.
//
// Made on the main thread, one at a time: the signals are the process's. Once one is made, the
// three stay caught for the rest of the process: a signal that comes while no object listens (the
// run is ending and its stores are being closed) is absorbed, so that a second signal cannot cut
// the last save short. A signal the process was started ignoring (nohup, a job a shell put in
// the background) stays ignored. Programs the process starts still get the default actions: exec
// resets a caught signal.
class QuitSignals {
public:
    using Callback = std::function<void(int signalNumber)>;

    static constexpr std::array<int, 3> caught = {SIGTERM, SIGHUP, SIGINT};

    // Catches the signals from now on and calls onSignal on this thread's event loop for each
    // one that comes while this object lives; onSignal does not destroy this object. One absorbed
    // before it was made is not its own.
    // When no pipe can be made, the signals keep the actions they had (isListening() is false).
    explicit QuitSignals(Callback onSignal);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    bool isListening() const { return notifier_ != nullptr; }

private:
    void deliver();

    Callback onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vessa
