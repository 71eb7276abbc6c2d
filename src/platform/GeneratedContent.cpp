/*
 * Reads typed values out of parsed JSON model output. Each reader checks the JSON kind before
 * extracting and otherwise throws GeneratedContentError, with a message naming the property or the
 * kind it found. property does the object-and-presence check that stringProperty and arrayProperty
 * build on. optionalStringProperty repeats that check itself so that absence gives no value
 * instead of an error.
 */
#include "platform/GeneratedContent.h"

namespace vessa::GeneratedContentReading {
namespace {

// Uses the library's name for the JSON kind, such as "null" or "number", so a failure reads like
// "Expected a string but found number".
std::string kindName(const GeneratedContent& content)
{
    return content.type_name();
}

}  // namespace

QString string(const GeneratedContent& content)
{
    if (!content.is_string()) throw GeneratedContentError("Expected a string but found " + kindName(content));
    return QString::fromStdString(content.get_ref<const std::string&>());
}

const GeneratedContent& property(const GeneratedContent& object, const char* name)
{
    if (!object.is_object()) throw GeneratedContentError("Expected an object but found " + kindName(object));
    const auto found = object.find(name);
    if (found == object.end()) throw GeneratedContentError(std::string("Missing property \"") + name + "\"");
    // The reference points into object, so it is valid only while object lives unchanged.
    return *found;
}

QString stringProperty(const GeneratedContent& object, const char* name)
{
    const GeneratedContent& value = property(object, name);
    if (!value.is_string()) {
        throw GeneratedContentError(std::string("Property \"") + name + "\" is not a string but " + kindName(value));
    }
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<QString> optionalStringProperty(const GeneratedContent& object, const char* name)
{
    if (!object.is_object()) throw GeneratedContentError("Expected an object but found " + kindName(object));
    const auto found = object.find(name);
    // A null value counts as missing: {"a": null} gives nothing for "a", while {"a": 3} throws
    // because 3 is not a string.
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) {
        throw GeneratedContentError(std::string("Property \"") + name + "\" is not a string but " + kindName(*found));
    }
    return QString::fromStdString(found->get_ref<const std::string&>());
}

const GeneratedContent& arrayProperty(const GeneratedContent& object, const char* name)
{
    const GeneratedContent& value = property(object, name);
    if (!value.is_array()) {
        throw GeneratedContentError(std::string("Property \"") + name + "\" is not an array but " + kindName(value));
    }
    return value;
}

void throwUnexpectedValue(const QString& value, const char* typeName)
{
    // The value is put into the message as UTF-8 through toStdString.
    throw GeneratedContentError("Unexpected value \"" + value.toStdString() + "\" for " + typeName);
}

}  // namespace vessa::GeneratedContentReading
