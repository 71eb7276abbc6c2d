#pragma once

#include "platform/LanguageModel.h"

namespace vessa {

// The model on a system that has none: never available, and a session made anyway answers
// every request with an error.
class UnavailableLanguageModel final : public LanguageModel {
public:
    LanguageModelAvailability availability() const override;
    std::shared_ptr<LanguageModelSession> makeSession(const QString& instructions) override;
};

}  // namespace vessa
