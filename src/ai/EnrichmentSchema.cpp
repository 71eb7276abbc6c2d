/*
 * Maps DraftSafety and EnrichedEntry to and from the model's generated content. The safety has
 * three forms: the raw word, a two-choice schema and its content. An entry is written as an object
 * of five properties, with "kind" optional. Reading it back goes through GeneratedContentReading,
 * which throws on the first missing or malformed property, and the same two safety words are
 * accepted on the way in that are produced on the way out.
 */
#include "ai/EnrichmentSchema.h"

namespace vessa {

QString draftSafetyRawValue(DraftSafety safety)
{
    // Only revisar gives "revisar"; seguro, the only other enumerator, gives "seguro".
    return safety == DraftSafety::revisar ? QStringLiteral("revisar") : QStringLiteral("seguro");
}

GenerationSchema draftSafetyGenerationSchema()
{
    return GenerationSchema::enumeration(QStringLiteral("DraftSafety"),
                                         {QStringLiteral("seguro"), QStringLiteral("revisar")});
}

GeneratedContent draftSafetyGeneratedContent(DraftSafety safety)
{
    return draftSafetyRawValue(safety).toStdString();
}

DraftSafety draftSafetyInitFromGeneratedContent(const GeneratedContent& content)
{
    const QString word = GeneratedContentReading::string(content);
    if (word == QLatin1String("seguro")) return DraftSafety::seguro;
    if (word == QLatin1String("revisar")) return DraftSafety::revisar;
    // Reading ends here on any other word, so a case variant such as "Seguro" or a padded "
    // seguro" is rejected, not mapped.
    GeneratedContentReading::throwUnexpectedValue(word, "DraftSafety");
}

GenerationSchema EnrichedEntry::generationSchema()
{
    using S = GenerationSchema;
    // The property names and the two safety words must match what generatedContent writes and
    // initFromGeneratedContent reads. The trailing true on "kind" marks it optional, the only
    // property that may be left out.
    return S::object(
        QStringLiteral("EnrichedEntry"),
        {
            S::property(QStringLiteral("id"),
                        QStringLiteral("The same id received in the input, used to match the response."), S::string()),
            S::property(QStringLiteral("friendlyName"), QStringLiteral("Short human-readable name."), S::string()),
            S::property(QStringLiteral("safety"),
                        QStringLiteral("seguro = rebuildable junk; revisar = may contain user data."),
                        draftSafetyGenerationSchema()),
            S::property(QStringLiteral("reason"),
                        QStringLiteral("Short reason in the user's language (English or Brazilian Portuguese)."),
                        S::string()),
            S::property(QStringLiteral("kind"), QStringLiteral("Optional category (e.g. cache, app, log)."),
                        S::string(), true),
        });
}

GeneratedContent EnrichedEntry::generatedContent() const
{
    GeneratedContent out = GeneratedContent::object();
    out["id"] = id.toStdString();
    out["friendlyName"] = friendlyName.toStdString();
    out["safety"] = draftSafetyGeneratedContent(safety);
    out["reason"] = reason.toStdString();
    // An absent kind leaves the property out entirely rather than writing an empty string,
    // matching the optional property in the schema.
    if (kind) out["kind"] = kind->toStdString();
    return out;
}

EnrichedEntry EnrichedEntry::initFromGeneratedContent(const GeneratedContent& content)
{
    // Braced initialisation reads the properties in declaration order, so the first
    // missing or malformed one is the one reported.
    return EnrichedEntry{
        GeneratedContentReading::stringProperty(content, "id"),
        GeneratedContentReading::stringProperty(content, "friendlyName"),
        draftSafetyInitFromGeneratedContent(GeneratedContentReading::property(content, "safety")),
        GeneratedContentReading::stringProperty(content, "reason"),
        GeneratedContentReading::optionalStringProperty(content, "kind"),
    };
}

}  // namespace vessa
