#pragma once

#include "platform/Clock.h"
#include "platform/LanguageModel.h"
#include "platform/Stream.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace vessa {

// One request in flight. Its completion is called exactly once, through the poster, with the
// generated content or an error, unless the caller cancels first. A model that has not
// answered within `timeout` ends the request with a timeout error, so a hung model never
// keeps a pass busy for ever.
class LanguageModelCall : public std::enable_shared_from_this<LanguageModelCall> {
public:
    static constexpr std::chrono::milliseconds timeout{60'000};

    using Completion = std::function<void(LanguageModelResponse)>;

    // Starts `request` on `session`. The timeout runs on `timers`; the completion is posted
    // with `poster`.
    static std::shared_ptr<LanguageModelCall> start(std::shared_ptr<LanguageModelSession> session,
                                                    LanguageModelRequest request, Timers& timers, Poster poster,
                                                    Completion completion);

    // Asks for a `Value` (its generationSchema() included in the prompt) and decodes the
    // answer with Value::initFromGeneratedContent.
    template <class Value>
    static std::shared_ptr<LanguageModelCall> startGenerating(std::shared_ptr<LanguageModelSession> session,
                                                              QString prompt, GenerationOptions options, Timers& timers,
                                                              Poster poster,
                                                              std::function<void(Generated<Value>)> completion);

    // Ends the request: the model is told to stop and the completion is not called after
    // this returns. Call it on the thread the poster delivers to.
    void cancel();
    bool isFinished() const;

    // Turns generated content into a value, or the error that names what did not fit.
    template <class Value>
    static Generated<Value> decode(const LanguageModelResponse& response);

private:
    LanguageModelCall() = default;
    void settle(LanguageModelResponse response);

    mutable std::mutex mutex_;
    bool finished_ = false;
    Completion completion_;
    std::shared_ptr<TimerHandle> timer_;
    std::stop_source stop_;
    std::shared_ptr<LanguageModelSession> session_;
    Poster poster_;
};

template <class Value>
Generated<Value> LanguageModelCall::decode(const LanguageModelResponse& response)
{
    if (const auto* error = std::get_if<LanguageModelError>(&response)) return *error;
    try {
        return Value::initFromGeneratedContent(std::get<GeneratedContent>(response));
    } catch (const GeneratedContentError& error) {
        return LanguageModelError{LanguageModelError::Kind::decodingFailed, QString::fromStdString(error.what())};
    } catch (const nlohmann::ordered_json::exception& error) {
        return LanguageModelError{LanguageModelError::Kind::decodingFailed, QString::fromStdString(error.what())};
    }
}

template <class Value>
std::shared_ptr<LanguageModelCall> LanguageModelCall::startGenerating(std::shared_ptr<LanguageModelSession> session,
                                                                      QString prompt, GenerationOptions options,
                                                                      Timers& timers, Poster poster,
                                                                      std::function<void(Generated<Value>)> completion)
{
    LanguageModelRequest request{std::move(prompt), Value::generationSchema(), true, options};
    return start(
        std::move(session), std::move(request), timers, std::move(poster),
        [completion = std::move(completion)](LanguageModelResponse response) { completion(decode<Value>(response)); });
}

}  // namespace vessa
