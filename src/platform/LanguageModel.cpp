/*
 * Builds the text a model receives, makes the two kinds of model output, and hands out the
 * system's default model, which here is a single shared model that is never available.
 */
#include "platform/LanguageModel.h"

#include "platform/UnavailableLanguageModel.h"

namespace vessa {

QString LanguageModelRequest::renderedPrompt() const
{
    // Without the schema the prompt goes out unchanged; with it, a fixed instruction line and the
    // schema's JSON dump follow two line breaks.
    if (!includeSchemaInPrompt) return prompt;
    return prompt + QStringLiteral("\n\nAnswer with JSON that follows this schema:\n") +
           QString::fromStdString(schema.jsonSchema().dump());
}

LanguageModelOutput LanguageModelOutput::generated(std::string json)
{
    return LanguageModelOutput{std::move(json), QString()};
}

LanguageModelOutput LanguageModelOutput::failed(QString failure)
{
    return LanguageModelOutput{std::nullopt, std::move(failure)};
}

std::shared_ptr<LanguageModel> LanguageModel::systemDefault()
{
    // Linux offers no on-device model to the application.
    static const std::shared_ptr<LanguageModel> instance = std::make_shared<UnavailableLanguageModel>();
    return instance;
}

}  // namespace vessa
