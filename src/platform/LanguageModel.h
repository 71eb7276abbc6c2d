#pragma once

#include "platform/GeneratedContent.h"
#include "platform/GenerationSchema.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace vessa {

enum class LanguageModelAvailability {
    available,
    deviceNotEligible,  // this machine has no on-device model
    notEnabled,         // the user has not turned the model on
    modelNotReady,      // the model is still being installed
};

struct GenerationOptions {
    std::optional<double> temperature;  // absent: the model's default
};

// One request: the prompt, the shape of the value to generate and the options.
struct LanguageModelRequest {
    QString prompt;
    GenerationSchema schema;
    bool includeSchemaInPrompt = true;
    GenerationOptions options;

    // The text a model receives: the prompt, followed by the schema when it is included.
    QString renderedPrompt() const;
};

struct LanguageModelError {
    enum class Kind {
        unavailable,       // no model to answer
        generationFailed,  // the model reported a failure
        invalidOutput,     // the answer is not JSON
        decodingFailed,    // the JSON does not have the requested shape
        timedOut,          // no answer in time
    };
    Kind kind = Kind::generationFailed;
    QString message;  // names what failed
};

// The generated value or what failed.
template <class Value>
using Generated = std::variant<Value, LanguageModelError>;

// What a request answers before it is decoded into a value.
using LanguageModelResponse = Generated<GeneratedContent>;

// A model's own reply to one request: the generated JSON text, or the model's failure.
struct LanguageModelOutput {
    std::optional<std::string> json;
    QString failure;

    static LanguageModelOutput generated(std::string json);
    static LanguageModelOutput failed(QString failure);
};

// A conversation with the model under fixed instructions. Requests go through
// LanguageModelCall, which bounds them in time and delivers their answer.
class LanguageModelSession {
public:
    virtual ~LanguageModelSession() = default;
    virtual QString instructions() const = 0;
    // Loads what the model needs before the first prompt (no prompt prefix).
    virtual void prewarm() = 0;
    // Starts generating. `answer` is called at most once, on any thread; once `stop` is
    // requested the answer is no longer wanted.
    virtual void generate(const LanguageModelRequest& request, std::stop_token stop,
                          std::function<void(LanguageModelOutput)> answer) = 0;
};

// The system's on-device language model.
class LanguageModel {
public:
    virtual ~LanguageModel() = default;
    virtual LanguageModelAvailability availability() const = 0;
    // A new session with these instructions and no tools.
    virtual std::shared_ptr<LanguageModelSession> makeSession(const QString& instructions) = 0;

    // The default model of this system.
    static std::shared_ptr<LanguageModel> systemDefault();
};

}  // namespace vessa
