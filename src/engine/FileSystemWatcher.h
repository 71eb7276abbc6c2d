#pragma once

#include "platform/FileEventStream.h"
#include "platform/SerialQueue.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vessa {

// Tells its owner which folders changed under a fixed list of paths. It owns one file event
// stream, runs it on a private serial queue and interprets nothing: each non-empty batch of
// changed paths goes to the handler, on the watcher's queue.
class FileSystemWatcher {
public:
    using ChangeHandler = std::function<void(const QSet<QString>& paths)>;
    static constexpr const char* queueLabel = "com.vessa.fswatcher";

    // Watches nothing yet. Without a factory the stream is the system's (inotify).
    FileSystemWatcher(QStringList paths, double latency, ChangeHandler onChange,
                      FileEventStreamFactory makeStream = {});
    FileSystemWatcher(const FileSystemWatcher&) = delete;
    FileSystemWatcher& operator=(const FileSystemWatcher&) = delete;
    // Tears the stream down before returning, so no change reaches the handler afterwards.
    // Waits for a handler call that is running on another thread; destroying the watcher from
    // inside its own handler is fine. A handler must therefore never wait for the thread that
    // destroys the watcher.
    ~FileSystemWatcher();

    // Both return at once; the work runs on the watcher's queue.
    void start();
    void stop();

    const QStringList& paths() const { return paths_; }
    double latency() const { return latency_; }
    // True when the running stream hit the system's limit on watched folders: it keeps
    // watching what it has and misses changes elsewhere.
    bool watchLimitReached() const;
    // True while a stream runs and watches all it was given; false before it runs, when the
    // system refused one, and when the stream says part of its folders go unwatched.
    bool seesEverything() const;
    // Folders whose changes (their own creation included) are never reported; for the streams
    // started after this call.
    void setIgnoredPaths(QStringList paths);
    // Blocks until the work scheduled so far has run.
    void waitForPendingWork();

    struct Core;

private:
    QStringList paths_;
    double latency_;
    std::shared_ptr<Core> core_;
    SerialQueue queue_;
};

}  // namespace vessa
