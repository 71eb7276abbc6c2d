#include "engine/FileSystemWatcher.h"

#include "platform/InotifyEventStream.h"

#include <mutex>

namespace vessa {

struct FileSystemWatcher::Core {
    QStringList paths;
    double latency = 0;
    ChangeHandler onChange;
    FileEventStreamFactory makeStream;
    QStringList ignoredPaths;
    SerialQueue* queue = nullptr;

    // Changed on the queue only; the lock lets other threads ask about the watch limit.
    mutable std::mutex streamMutex;
    std::unique_ptr<FileEventStream> stream;

    static void eventCallback(const std::weak_ptr<Core>& info, const QStringList& paths)
    {
        const auto core = info.lock();
        if (!core || paths.isEmpty()) return;
        // Duplicates collapse; the order of the batch is not kept.
        const QSet<QString> changed(paths.begin(), paths.end());
        if (core->onChange) core->onChange(changed);
    }

    void createStream(const std::shared_ptr<Core>& self)
    {
        if (stream || paths.isEmpty()) return;
        std::weak_ptr<Core> info = self;
        auto created = makeStream(paths, latency, [info](const QStringList& changed) { eventCallback(info, changed); });
        if (!created) return;
        created->setDispatchQueue(queue);
        created->setIgnoredPaths(ignoredPaths);
        FileEventStream* running = created.get();
        {
            std::lock_guard held(streamMutex);
            stream = std::move(created);
        }
        running->start();  // its result is not consulted
    }

    void releaseStream()
    {
        std::unique_ptr<FileEventStream> released;
        {
            std::lock_guard held(streamMutex);
            released = std::move(stream);
        }
        if (!released) return;
        released->stop();
        released->invalidate();
        released.reset();
    }
};

FileSystemWatcher::FileSystemWatcher(QStringList paths, double latency, ChangeHandler onChange,
                                     FileEventStreamFactory makeStream)
    : paths_(std::move(paths)), latency_(latency), core_(std::make_shared<Core>()), queue_(queueLabel)
{
    core_->paths = paths_;
    core_->latency = latency_;
    core_->onChange = std::move(onChange);
    core_->makeStream = makeStream ? std::move(makeStream) : InotifyEventStream::factory();
    core_->queue = &queue_;
}

FileSystemWatcher::~FileSystemWatcher()
{
    // Stream operations and callbacks share the queue, so tearing down there never overlaps a
    // callback; from inside a callback we already are on the queue.
    Core* core = core_.get();
    queue_.sync([core] { core->releaseStream(); });
    // Pending start and stop blocks go with the queue; a callback running on the queue keeps
    // its own reference to the core until it returns.
}

void FileSystemWatcher::start()
{
    std::weak_ptr<Core> weak = core_;
    queue_.async([weak] {
        if (const auto core = weak.lock()) core->createStream(core);
    });
}

void FileSystemWatcher::stop()
{
    std::weak_ptr<Core> weak = core_;
    queue_.async([weak] {
        if (const auto core = weak.lock()) core->releaseStream();
    });
}

bool FileSystemWatcher::watchLimitReached() const
{
    std::lock_guard held(core_->streamMutex);
    return core_->stream && core_->stream->watchLimitReached();
}

bool FileSystemWatcher::seesEverything() const
{
    std::lock_guard held(core_->streamMutex);
    return core_->stream && core_->stream->seesEverything();
}

void FileSystemWatcher::setIgnoredPaths(QStringList paths)
{
    std::weak_ptr<Core> weak = core_;
    queue_.async([weak, paths = std::move(paths)] {
        if (const auto core = weak.lock()) core->ignoredPaths = paths;
    });
}

void FileSystemWatcher::waitForPendingWork()
{
    queue_.sync([] {});
}

}  // namespace vessa
