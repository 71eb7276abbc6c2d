#pragma once

#include "platform/LanguageModel.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vessa::test {

// A language model driven by the test. It records every session (instructions, prewarms)
// and every request (prompt, schema, options), and answers each request with the next
// scripted reply, from the responder when one is set, or holds it until the test answers.
class ScriptedLanguageModel final : public LanguageModel {
public:
    struct Reply {
        enum class Kind { content, error, held };
        Kind kind = Kind::held;
        std::string json;
        QString failure;

        static Reply content(std::string json);
        static Reply error(QString failure);
        static Reply held();
    };

    struct Request {
        int session = 0;  // index into sessions()
        LanguageModelRequest request;
    };

    struct Session {
        QString instructions;
        int prewarmCount = 0;
    };

    void setAvailability(LanguageModelAvailability availability);
    // Replies used by the next requests, in order of arrival.
    void enqueue(Reply reply);
    // Answers requests that find the queue empty; without it they are held.
    void setResponder(std::function<Reply(const LanguageModelRequest&)> responder);

    // Answers held request `index` (in order of arrival).
    void answer(int index, std::string json);
    void fail(int index, QString failure);
    // Whether request `index` was told to stop (timed out, cancelled or answered).
    bool isStopped(int index) const;

    std::vector<Session> sessions() const;
    std::vector<Request> requests() const;
    std::vector<int> heldRequests() const;

    LanguageModelAvailability availability() const override;
    std::shared_ptr<LanguageModelSession> makeSession(const QString& instructions) override;

private:
    class ScriptedSession;
    void prewarm(int session);
    void generate(int session, const LanguageModelRequest& request, std::stop_token stop,
                  std::function<void(LanguageModelOutput)> answer);
    void deliver(int index, LanguageModelOutput output);

    mutable std::mutex mutex_;
    LanguageModelAvailability availability_ = LanguageModelAvailability::available;
    std::deque<Reply> queue_;
    std::function<Reply(const LanguageModelRequest&)> responder_;
    std::vector<Session> sessions_;
    std::vector<Request> requests_;
    std::vector<std::function<void(LanguageModelOutput)>> pending_;  // empty once answered
    std::vector<std::stop_token> stops_;
};

}  // namespace vessa::test
