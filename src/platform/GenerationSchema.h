#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace vessa {

struct GenerationSchema;

// One named property of an object schema, in the order the model should generate it.
struct GenerationProperty {
    QString name;
    std::optional<QString> description;
    std::shared_ptr<const GenerationSchema> schema;
    bool isOptional = false;  // the model may leave it out
};

// The shape of a value the model is asked to generate. Only what our answers use: strings,
// string choices, arrays and objects.
struct GenerationSchema {
    enum class Kind { string, enumeration, array, object };

    Kind kind = Kind::string;
    QString typeName;  // the named type behind an enumeration or object; empty otherwise
    std::optional<QString> description;
    std::vector<QString> choices;                     // enumeration, in order
    std::vector<GenerationProperty> properties;       // object, in order
    std::shared_ptr<const GenerationSchema> element;  // array

    static GenerationSchema string();
    static GenerationSchema enumeration(QString typeName, std::vector<QString> choices);
    static GenerationSchema array(GenerationSchema element);
    static GenerationSchema object(QString typeName, std::vector<GenerationProperty> properties);

    // A property of an object schema.
    static GenerationProperty property(QString name, std::optional<QString> description, GenerationSchema schema,
                                       bool isOptional = false);

    // The JSON Schema form that is put into a prompt: properties and choices in order,
    // required properties listed, no other properties allowed.
    nlohmann::ordered_json jsonSchema() const;
};

}  // namespace vessa
