#pragma once

#include "platform/FileEventStream.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vessa::test {

// File event streams that report only what the test says changed, on the stream's queue, and
// keep the real stream's contract (see the contract table in the inotify stream's tests):
// nothing before start or after stop, nothing at or under an ignored folder, and a batch
// without anything left is no report. Makes one stream at a time; the latest is the one
// reported through.
class FakeFileEventStreams {
public:
    FakeFileEventStreams() = default;
    FakeFileEventStreams(const FakeFileEventStreams&) = delete;
    FakeFileEventStreams& operator=(const FakeFileEventStreams&) = delete;

    FileEventStreamFactory factory();

    // Reports the folders as changed, on the stream's queue; returns once the callback ran.
    void report(const QStringList& folders);
    // Waits (a bounded while) until a stream has started since the last reset.
    bool waitForStart();
    void resetStarted();

    // What the latest stream was made with.
    QStringList watched() const;
    QStringList ignored() const;
    double latency() const;
    bool wasCreated() const;

    bool refuse = false;                     // the system gives no stream
    std::atomic<bool> seesEverything{true};  // false: a limit, a refused root, a failure

    class Stream;

private:
    friend class Stream;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList watched_;
    QStringList ignored_;
    double latency_ = 0;
    FileEventStream::Callback callback_;
    SerialQueue* queue_ = nullptr;
    bool started_ = false;
    bool running_ = false;
    bool created_ = false;
};

}  // namespace vessa::test
