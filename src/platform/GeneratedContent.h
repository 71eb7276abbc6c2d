#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace vessa {

// What the model generated for one request, parsed from its JSON answer.
using GeneratedContent = nlohmann::ordered_json;

// A generated value that does not have the shape its type needs; what() names the property
// or value that failed.
class GeneratedContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Readers for turning generated content into our own values. Each throws
// GeneratedContentError on a missing or malformed property.
namespace GeneratedContentReading {

// The content itself as text.
QString string(const GeneratedContent& content);
// A required text property.
QString stringProperty(const GeneratedContent& object, const char* name);
// An optional text property: missing or null gives nothing.
std::optional<QString> optionalStringProperty(const GeneratedContent& object, const char* name);
// A required property of any kind.
const GeneratedContent& property(const GeneratedContent& object, const char* name);
// A required array property.
const GeneratedContent& arrayProperty(const GeneratedContent& object, const char* name);

// The failure of a choice that is not one of the type's words:
// Unexpected value "<value>" for <typeName>
[[noreturn]] void throwUnexpectedValue(const QString& value, const char* typeName);

}  // namespace GeneratedContentReading
}  // namespace vessa
