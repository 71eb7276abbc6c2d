/*
 * Runs one request on a session and races the model's answer against a timeout. Both arrive
 * through the poster, and whichever reaches settle first wins. settle and cancel set finished_
 * under the mutex, so the completion runs at most once. Each path that ends the call cancels the
 * timer and requests stop on the token passed to generate.
 */
#include "platform/LanguageModelCall.h"

namespace vessa {
namespace {

LanguageModelResponse responseFrom(const LanguageModelOutput& output)
{
    // A reply without JSON is the model's own failure and keeps its message; JSON that does not
    // parse becomes invalidOutput.
    if (!output.json) return LanguageModelError{LanguageModelError::Kind::generationFailed, output.failure};
    try {
        return GeneratedContent::parse(*output.json);
    } catch (const nlohmann::ordered_json::exception& error) {
        return LanguageModelError{
            LanguageModelError::Kind::invalidOutput,
            QStringLiteral("The model's answer is not valid JSON: ") + QString::fromStdString(error.what())};
    }
}

}  // namespace

std::shared_ptr<LanguageModelCall> LanguageModelCall::start(std::shared_ptr<LanguageModelSession> session,
                                                            LanguageModelRequest request, Timers& timers, Poster poster,
                                                            Completion completion)
{
    // make_shared cannot reach the private constructor.
    std::shared_ptr<LanguageModelCall> call(new LanguageModelCall());
    call->completion_ = std::move(completion);
    call->session_ = session;
    call->poster_ = std::move(poster);

    // The timer and the answer callback each hold the call, keeping it alive until they run.
    auto timer = timers.after(timeout, [call] {
        call->poster_([call] {
            call->settle(LanguageModelError{LanguageModelError::Kind::timedOut,
                                            QStringLiteral("The language model did not answer within 60 seconds.")});
        });
    });
    {
        std::lock_guard held(call->mutex_);
        // If the call has already finished, settle found no timer to cancel, so the timer is
        // cancelled here instead.
        if (call->finished_) {
            timer->cancel();
        } else {
            call->timer_ = std::move(timer);
        }
    }

    session->generate(request, call->stop_.get_token(), [call](LanguageModelOutput output) {
        // The reply is parsed on whatever thread the session answers on; only settling is posted.
        call->poster_([call, response = responseFrom(output)]() mutable { call->settle(std::move(response)); });
    });
    return call;
}

void LanguageModelCall::settle(LanguageModelResponse response)
{
    Completion completion;
    std::shared_ptr<TimerHandle> timer;
    {
        std::lock_guard held(mutex_);
        // A late answer after a timeout, or any answer after cancel, is ignored here.
        if (finished_) return;
        finished_ = true;
        completion = std::move(completion_);
        completion_ = nullptr;
        timer = std::move(timer_);
    }
    if (timer) timer->cancel();
    stop_.request_stop();
    // The completion runs outside the lock, so it may call cancel or isFinished without
    // deadlocking.
    if (completion) completion(std::move(response));
}

void LanguageModelCall::cancel()
{
    std::shared_ptr<TimerHandle> timer;
    Completion dropped;
    {
        std::lock_guard held(mutex_);
        if (finished_) return;
        finished_ = true;
        // The completion is destroyed after the lock is released, along with whatever it captured.
        dropped = std::move(completion_);
        completion_ = nullptr;
        timer = std::move(timer_);
    }
    if (timer) timer->cancel();
    stop_.request_stop();
}

bool LanguageModelCall::isFinished() const
{
    std::lock_guard held(mutex_);
    return finished_;
}

}  // namespace vessa
