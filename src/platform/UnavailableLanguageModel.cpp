/*
 * Implements the model for a system without one: availability always reports the device as not
 * eligible, and makeSession still returns a session whose every generate call answers at once with
 * a failure.
 */
#include "platform/UnavailableLanguageModel.h"

namespace vessa {
namespace {

class UnavailableSession final : public LanguageModelSession {
public:
    explicit UnavailableSession(QString instructions) : instructions_(std::move(instructions)) {}
    QString instructions() const override { return instructions_; }
    void prewarm() override {}
    void generate(const LanguageModelRequest&, std::stop_token,
                  std::function<void(LanguageModelOutput)> answer) override
    {
        // Answered synchronously on the caller's thread; the request and the stop token are
        // ignored.
        answer(LanguageModelOutput::failed(QStringLiteral("No on-device language model is available on this system.")));
    }

private:
    QString instructions_;
};

}  // namespace

LanguageModelAvailability UnavailableLanguageModel::availability() const
{
    return LanguageModelAvailability::deviceNotEligible;
}

std::shared_ptr<LanguageModelSession> UnavailableLanguageModel::makeSession(const QString& instructions)
{
    return std::make_shared<UnavailableSession>(instructions);
}

}  // namespace vessa
