/*
 * Implements a fake language model that records every session and request under one mutex and
 * picks each request's reply in generate(). The front queued reply comes first, then the
 * responder; otherwise the request is held. Requests are numbered by arrival, and that number
 * indexes requests_, stops_ and pending_ alike. deliver() hands the stored answer callback its
 * output exactly once, whether it is called from generate() or later from answer() or fail().
 */
#include "support/ScriptedLanguageModel.h"

#include <stdexcept>

namespace vessa::test {

// Holds the model by reference plus its own index, so the model must outlive each session it made,
// and every call lands under the model's lock.
class ScriptedLanguageModel::ScriptedSession final : public LanguageModelSession {
public:
    ScriptedSession(ScriptedLanguageModel& model, int index, QString instructions)
        : model_(model), index_(index), instructions_(std::move(instructions))
    {
    }
    QString instructions() const override { return instructions_; }
    void prewarm() override { model_.prewarm(index_); }
    void generate(const LanguageModelRequest& request, std::stop_token stop,
                  std::function<void(LanguageModelOutput)> answer) override
    {
        model_.generate(index_, request, std::move(stop), std::move(answer));
    }

private:
    ScriptedLanguageModel& model_;
    int index_;
    QString instructions_;
};

ScriptedLanguageModel::Reply ScriptedLanguageModel::Reply::content(std::string json)
{
    return Reply{Kind::content, std::move(json), QString()};
}

ScriptedLanguageModel::Reply ScriptedLanguageModel::Reply::error(QString failure)
{
    return Reply{Kind::error, std::string(), std::move(failure)};
}

ScriptedLanguageModel::Reply ScriptedLanguageModel::Reply::held()
{
    // A default-built Reply is of kind held.
    return Reply{};
}

void ScriptedLanguageModel::setAvailability(LanguageModelAvailability availability)
{
    std::lock_guard held(mutex_);
    availability_ = availability;
}

void ScriptedLanguageModel::enqueue(Reply reply)
{
    std::lock_guard held(mutex_);
    queue_.push_back(std::move(reply));
}

void ScriptedLanguageModel::setResponder(std::function<Reply(const LanguageModelRequest&)> responder)
{
    std::lock_guard held(mutex_);
    responder_ = std::move(responder);
}

LanguageModelAvailability ScriptedLanguageModel::availability() const
{
    std::lock_guard held(mutex_);
    return availability_;
}

std::shared_ptr<LanguageModelSession> ScriptedLanguageModel::makeSession(const QString& instructions)
{
    std::lock_guard held(mutex_);
    sessions_.push_back(Session{instructions, 0});
    // The index is the session's position in sessions_, taken while the lock is held, so
    // concurrent calls each get their own.
    return std::make_shared<ScriptedSession>(*this, static_cast<int>(sessions_.size()) - 1, instructions);
}

void ScriptedLanguageModel::prewarm(int session)
{
    std::lock_guard held(mutex_);
    ++sessions_.at(static_cast<std::size_t>(session)).prewarmCount;
}

void ScriptedLanguageModel::generate(int session, const LanguageModelRequest& request, std::stop_token stop,
                                     std::function<void(LanguageModelOutput)> answer)
{
    Reply reply;
    std::function<Reply(const LanguageModelRequest&)> responder;
    int index = 0;
    {
        std::lock_guard held(mutex_);
        requests_.push_back(Request{session, request});
        stops_.push_back(stop);
        pending_.push_back(std::move(answer));
        index = static_cast<int>(requests_.size()) - 1;
        // A queued reply wins over the responder. The responder is copied under the lock, so a
        // concurrent setResponder cannot change it mid-call.
        if (!queue_.empty()) {
            reply = std::move(queue_.front());
            queue_.pop_front();
        } else {
            responder = responder_;
        }
    }
    // The responder and the answer run outside the lock: both may call back into the model.
    if (responder) reply = responder(request);
    switch (reply.kind) {
        case Reply::Kind::content: deliver(index, LanguageModelOutput::generated(std::move(reply.json))); break;
        case Reply::Kind::error: deliver(index, LanguageModelOutput::failed(std::move(reply.failure))); break;
        // The answer callback stays in pending_ until the test calls answer() or fail() with this
        // request's index.
        case Reply::Kind::held: break;
    }
}

void ScriptedLanguageModel::deliver(int index, LanguageModelOutput output)
{
    std::function<void(LanguageModelOutput)> answer;
    {
        std::lock_guard held(mutex_);
        auto& slot = pending_.at(static_cast<std::size_t>(index));
        // A second delivery to the same index throws instead of running the callback twice.
        if (!slot) throw std::logic_error("request already answered");
        answer = std::move(slot);
        // Emptying the slot before the call means heldRequests() stops listing it, and a reentrant
        // delivery already finds it answered.
        slot = nullptr;
    }
    answer(std::move(output));
}

void ScriptedLanguageModel::answer(int index, std::string json)
{
    deliver(index, LanguageModelOutput::generated(std::move(json)));
}

void ScriptedLanguageModel::fail(int index, QString failure)
{
    deliver(index, LanguageModelOutput::failed(std::move(failure)));
}

bool ScriptedLanguageModel::isStopped(int index) const
{
    std::lock_guard held(mutex_);
    // The stop token is kept for each request, so the test can ask later whether stop was
    // requested, answered or not.
    return stops_.at(static_cast<std::size_t>(index)).stop_requested();
}

std::vector<ScriptedLanguageModel::Session> ScriptedLanguageModel::sessions() const
{
    std::lock_guard held(mutex_);
    return sessions_;
}

std::vector<ScriptedLanguageModel::Request> ScriptedLanguageModel::requests() const
{
    std::lock_guard held(mutex_);
    return requests_;
}

std::vector<int> ScriptedLanguageModel::heldRequests() const
{
    std::lock_guard held(mutex_);
    std::vector<int> out;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i]) out.push_back(static_cast<int>(i));
    }
    return out;
}

}  // namespace vessa::test
