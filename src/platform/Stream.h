#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <stop_token>

namespace vessa {

// Delivers a call on the thread a consumer asked for.
using Poster = std::function<void(std::function<void()>)>;

// Runs the call at once on the producing thread (tests).
Poster directPoster();

// Queues the call to receiver's thread; calls for a receiver that is gone are dropped.
Poster queuedPoster(QObject* receiver);

// The consumer's side of a stream. Cancelling (or dropping the handle) stops the producer
// cooperatively; after cancel() returns on the delivery thread no further event arrives.
class StreamHandle {
public:
    StreamHandle() = default;
    explicit StreamHandle(std::stop_source source) : source_(std::move(source)) {}
    StreamHandle(StreamHandle&&) noexcept = default;
    StreamHandle& operator=(StreamHandle&& other) noexcept
    {
        if (this != &other) {
            cancel();
            source_ = std::move(other.source_);
        }
        return *this;
    }
    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;
    ~StreamHandle() { cancel(); }

    void cancel()
    {
        if (source_.stop_possible()) source_.request_stop();
    }
    bool isCancelled() const { return source_.stop_requested(); }
    std::stop_token token() const { return source_.get_token(); }

private:
    std::stop_source source_{std::nostopstate};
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
