/*
 * Builds value shapes through static constructors and turns them into JSON Schema. Nested schemas
 * are held by shared pointers to const, so copying a schema shares its children rather than
 * duplicating them. jsonSchema recurses through array elements and object properties. Keys come
 * out in the order they are inserted, because ordered_json keeps that order.
 */
#include "platform/GenerationSchema.h"

namespace vessa {

GenerationSchema GenerationSchema::string()
{
    // The default has kind string, no type name and no description, so it yields just
    // {"type":"string"}.
    return GenerationSchema{};
}

GenerationSchema GenerationSchema::enumeration(QString typeName, std::vector<QString> choices)
{
    GenerationSchema schema;
    schema.kind = Kind::enumeration;
    schema.typeName = std::move(typeName);
    schema.choices = std::move(choices);
    return schema;
}

GenerationSchema GenerationSchema::array(GenerationSchema element)
{
    GenerationSchema schema;
    schema.kind = Kind::array;
    // The element goes on the heap because a struct cannot hold a member of its own type directly.
    schema.element = std::make_shared<const GenerationSchema>(std::move(element));
    return schema;
}

GenerationSchema GenerationSchema::object(QString typeName, std::vector<GenerationProperty> properties)
{
    GenerationSchema schema;
    schema.kind = Kind::object;
    schema.typeName = std::move(typeName);
    schema.properties = std::move(properties);
    return schema;
}

GenerationProperty GenerationSchema::property(QString name, std::optional<QString> description, GenerationSchema schema,
                                              bool isOptional)
{
    return GenerationProperty{std::move(name), std::move(description),
                              std::make_shared<const GenerationSchema>(std::move(schema)), isOptional};
}

nlohmann::ordered_json GenerationSchema::jsonSchema() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // A title is written only for a non-empty type name, so string and array schemas built here
    // carry none.
    if (!typeName.isEmpty()) out["title"] = typeName.toStdString();
    if (description) out["description"] = description->toStdString();
    switch (kind) {
        case Kind::string: out["type"] = "string"; break;
        case Kind::enumeration: {
            out["type"] = "string";
            auto values = nlohmann::ordered_json::array();
            for (const QString& choice : choices) values.push_back(choice.toStdString());
            out["enum"] = std::move(values);
            break;
        }
        case Kind::array:
            out["type"] = "array";
            // An absent element gives an empty schema, which JSON Schema reads as allowing any
            // value.
            out["items"] = element ? element->jsonSchema() : nlohmann::ordered_json::object();
            break;
        case Kind::object: {
            out["type"] = "object";
            auto props = nlohmann::ordered_json::object();
            auto required = nlohmann::ordered_json::array();
            for (const GenerationProperty& p : properties) {
                nlohmann::ordered_json item = p.schema ? p.schema->jsonSchema() : nlohmann::ordered_json::object();
                // The property's description overrides one on the nested schema. For example,
                // property("kind", "What it is", enumeration("Kind", {"a","b"})) gives
                // {"title":"Kind","type":"string","enum":["a","b"],"description":"What it is"}.
                if (p.description) item["description"] = p.description->toStdString();
                props[p.name.toStdString()] = std::move(item);
                // Only non-optional names are listed, in property order, so an object whose
                // properties are all optional still gets "required": [].
                if (!p.isOptional) required.push_back(p.name.toStdString());
            }
            out["properties"] = std::move(props);
            out["required"] = std::move(required);
            out["additionalProperties"] = false;
            break;
        }
    }
    return out;
}

}  // namespace vessa
