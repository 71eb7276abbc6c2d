#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vessa {

// A private serial queue: one thread of its own that runs queued work, readiness handlers for
// file descriptors and one-shot timers, one at a time and never overlapping. The thread starts
// with the first piece of work and carries the queue's label as its name; Linux keeps only
// the first 15 bytes of a thread name, so "com.vessa.fswatcher" shows as "com.vessa.fswat".
class SerialQueue {
public:
    using SourceID = quint64;

    explicit SerialQueue(QString label);
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
    // Work not yet begun is dropped. Waits for the piece that is running, except when the
    // queue is destroyed from its own thread: then that piece finishes after this returns and
    // the thread ends by itself.
    ~SerialQueue();

    const QString& label() const { return label_; }
    // The name the thread carries (the label cut to what the system keeps).
    QString threadName() const;

    void async(std::function<void()> task);
    // Runs task on the queue and waits for it; runs it at once when called from the queue.
    // Returns false when the queue ended before the task could run.
    bool sync(std::function<void()> task);
    bool isCurrent() const;

    // Calls onReadable on the queue while fd is readable; the handler must drain fd.
    SourceID addReadSource(int fd, std::function<void()> onReadable);
    // No call of the handler begins after this returns.
    void removeSource(SourceID id);

    // Calls fire on the queue once delay has passed, or at deadline (monotonic time). Timers
    // that are due together fire earliest deadline first.
    SourceID after(std::chrono::steady_clock::duration delay, std::function<void()> fire);
    SourceID at(std::chrono::steady_clock::time_point deadline, std::function<void()> fire);
    void cancelTimer(SourceID id);

private:
    struct State;
    QString label_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace vessa
