#pragma once

#include <QStringList>

#include <functional>
#include <memory>

namespace vessa {

class SerialQueue;

// A stream of file-system changes under a fixed list of folders, reporting only what happens
// after it starts. Each report is a batch of folder paths (the folder whose contents changed);
// batches are coalesced over the stream's latency: the first change after a quiet spell longer
// than the latency is reported at once, the changes after it once the latency has passed.
//
// The stream delivers on the serial queue it is given, and every call below is made on that
// queue, so reports never overlap a call. Destroying the stream releases it.
class FileEventStream {
public:
    using Callback = std::function<void(const QStringList& paths)>;

    virtual ~FileEventStream() = default;
    virtual void setDispatchQueue(SerialQueue* queue) = 0;
    // Begins watching; false when it could not (no queue).
    virtual bool start() = 0;
    // No report begins after either returns.
    virtual void stop() = 0;
    virtual void invalidate() = 0;
    // True once a folder could not be watched because the system's limit on watches was
    // reached: the stream keeps the folders it has and misses changes in the others.
    // Safe to ask from any thread.
    virtual bool watchLimitReached() const { return false; }
    // False once part of what it was given goes unwatched: the watch limit was reached, a root
    // that exists could not be watched, or the stream failed. Safe to ask from any thread.
    virtual bool seesEverything() const { return !watchLimitReached(); }
    // Folders (and everything under them) whose changes, their own creation included, are
    // never reported. Set before start.
    virtual void setIgnoredPaths(const QStringList& paths) { (void)paths; }
};

// Creates a stream over paths with a latency in seconds; nothing when the system refuses one.
using FileEventStreamFactory = std::function<std::unique_ptr<FileEventStream>(const QStringList& paths, double latency,
                                                                              FileEventStream::Callback)>;

}  // namespace vessa
