/*
 * Keeps all stream state in the FakeFileEventStreams owner, guarded by its mutex. The factory
 * records the watched paths, latency and callback, and each Stream only sets the owner's queue,
 * running flag and ignored folders. report reads the queue under the lock and then runs
 * synchronously on that queue. There it copies the callback and filters the folders under the
 * lock, and calls the callback outside the lock. The factory lambda and every Stream refer to the
 * owner, so the owner has to outlive them.
 */
#include "support/FakeFileEventStream.h"

#include "platform/SerialQueue.h"

#include <QDir>

#include <algorithm>

#include <chrono>

namespace vessa::test {

class FakeFileEventStreams::Stream final : public FileEventStream {
public:
    explicit Stream(FakeFileEventStreams& owner) : owner_(owner) {}
    // Destroying the stream halts it, so later reports do nothing until a stream starts again.
    ~Stream() override { halt(); }
    void setDispatchQueue(SerialQueue* queue) override
    {
        std::lock_guard held(owner_.mutex_);
        owner_.queue_ = queue;
    }
    bool start() override
    {
        std::lock_guard held(owner_.mutex_);
        // Starting before a queue was set fails, since report would have nowhere to run.
        if (owner_.queue_ == nullptr) return false;
        // started_ stays true until resetStarted, so waitForStart also sees a start that already
        // happened.
        owner_.started_ = owner_.running_ = true;
        owner_.changed_.notify_all();
        return true;
    }
    void stop() override { halt(); }
    void invalidate() override { halt(); }
    bool seesEverything() const override { return owner_.seesEverything; }
    void setIgnoredPaths(const QStringList& paths) override
    {
        std::lock_guard held(owner_.mutex_);
        owner_.ignored_.clear();
        // Paths are cleaned, so "/a/b/" is stored as "/a/b" and the prefix match in report works.
        for (const QString& path : paths) owner_.ignored_ << QDir::cleanPath(path);
    }

private:
    void halt()
    {
        std::lock_guard held(owner_.mutex_);
        owner_.running_ = false;
    }
    FakeFileEventStreams& owner_;
};

FileEventStreamFactory FakeFileEventStreams::factory()
{
    return [this](const QStringList& paths, double latency,
                  FileEventStream::Callback callback) -> std::unique_ptr<FileEventStream> {
        // refuse is read without the lock; a refusal returns no stream and leaves the previously
        // recorded values.
        if (refuse) return nullptr;
        std::lock_guard held(mutex_);
        watched_ = paths;
        latency_ = latency;
        callback_ = std::move(callback);
        created_ = true;
        return std::make_unique<Stream>(*this);
    };
}

void FakeFileEventStreams::report(const QStringList& folders)
{
    SerialQueue* queue = nullptr;
    {
        std::lock_guard held(mutex_);
        queue = queue_;
    }
    // With no queue set yet, nothing is reported.
    if (queue == nullptr) return;
    queue->sync([&] {
        FileEventStream::Callback callback;
        QStringList batch;
        {
            std::lock_guard held(mutex_);
            // running_ is checked on the queue itself, so a stop that happened before this block
            // ran drops the report.
            if (!running_) return;
            callback = callback_;
            for (const QString& folder : folders) {
                const QString path = QDir::cleanPath(folder);
                const bool isIgnored = std::any_of(ignored_.begin(), ignored_.end(), [&path](const QString& top) {
                    // Matches the folder itself or anything below it: ignoring /a/b drops /a/b and
                    // /a/b/c but keeps /a/bc.
                    return path == top || path.startsWith(top + QLatin1Char('/'));
                });
                if (!isIgnored) batch << path;
            }
        }
        // Called outside the lock so that the callback may call back into the owner; a batch left
        // empty by filtering is not reported.
        if (!batch.isEmpty() && callback) callback(batch);
    });
}

bool FakeFileEventStreams::waitForStart()
{
    std::unique_lock held(mutex_);
    // Waits at most ten seconds and returns false when no start happened in that time.
    return changed_.wait_for(held, std::chrono::seconds(10), [&] { return started_; });
}

void FakeFileEventStreams::resetStarted()
{
    std::lock_guard held(mutex_);
    started_ = false;
}

QStringList FakeFileEventStreams::watched() const
{
    std::lock_guard held(mutex_);
    return watched_;
}

QStringList FakeFileEventStreams::ignored() const
{
    std::lock_guard held(mutex_);
    return ignored_;
}

double FakeFileEventStreams::latency() const
{
    std::lock_guard held(mutex_);
    return latency_;
}

bool FakeFileEventStreams::wasCreated() const
{
    std::lock_guard held(mutex_);
    return created_;
}

}  // namespace vessa::test
