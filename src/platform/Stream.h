#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace vessa {

// Delivers a call on the thread a consumer asked for.
using Poster = std::function<void(std::function<void()>)>;

// Runs the call at once on the producing thread (tests).
Poster directPoster();

// Queues the call to receiver's thread; calls for a receiver that is gone are dropped.
Poster queuedPoster(QObject* receiver);

// The consumer's side of a stream. Cancelling (or dropping the handle) stops the producer
// cooperatively; after cancel() returns on the delivery thread no further event arrives.
// A producer that runs on a thread of its own hands that thread to the handle, so that the
// owner can wait for it: dropping the handle cancels and then waits, and no producer thread
// outlives its handle. Producers stop promptly once cancelled, so the wait is short.
class StreamHandle {
public:
    StreamHandle() = default;
    explicit StreamHandle(std::stop_source source, std::thread worker = {})
        : source_(std::move(source)), worker_(std::move(worker))
    {
    }
    StreamHandle(StreamHandle&&) noexcept = default;
    StreamHandle& operator=(StreamHandle&& other) noexcept
    {
        if (this != &other) {
            cancel();
            wait();
            source_ = std::move(other.source_);
            worker_ = std::move(other.worker_);
        }
        return *this;
    }
    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;
    ~StreamHandle()
    {
        cancel();
        wait();
    }

    void cancel()
    {
        if (source_.stop_possible()) source_.request_stop();
    }
    bool isCancelled() const { return source_.stop_requested(); }
    std::stop_token token() const { return source_.get_token(); }

    // Blocks until the producer's thread has ended (at once when it has none or has ended).
    // Called from the producer's own thread (a callback delivered directly), it cannot wait
    // for itself: the thread is left to end on its own, as it owns everything it uses.
    void wait()
    {
        if (!worker_.joinable()) return;
        if (worker_.get_id() == std::this_thread::get_id()) {
            worker_.detach();
            return;
        }
        worker_.join();
    }
    void cancelAndWait()
    {
        cancel();
        wait();
    }

private:
    std::stop_source source_{std::nostopstate};
    std::thread worker_;
};

// The producer's side: posts each event to the consumer unless the stream was cancelled.
template <class Event>
class StreamSink {
public:
    StreamSink(Poster poster, std::function<void(Event)> onEvent, std::stop_token token,
               std::function<void()> onFinished = {})
        : poster_(std::move(poster)),
          onEvent_(std::make_shared<std::function<void(Event)>>(std::move(onEvent))),
          onFinished_(std::make_shared<std::function<void()>>(std::move(onFinished))),
          token_(std::move(token))
    {
    }

    void send(Event event) const
    {
        if (token_.stop_requested()) return;
        poster_([callback = onEvent_, token = token_, event = std::move(event)]() mutable {
            if (!token.stop_requested() && *callback) (*callback)(std::move(event));
        });
    }

    // Tells the consumer the stream ended (not sent after a cancel).
    void finish() const
    {
        if (token_.stop_requested()) return;
        poster_([callback = onFinished_, token = token_] {
            if (!token.stop_requested() && *callback) (*callback)();
        });
    }

    const std::stop_token& token() const { return token_; }

private:
    Poster poster_;
    std::shared_ptr<std::function<void(Event)>> onEvent_;
    std::shared_ptr<std::function<void()>> onFinished_;
    std::stop_token token_;
};

}  // namespace vessa
