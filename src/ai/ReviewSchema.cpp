/*
 * Converts review actions and entries to and from the generated content the language model writes,
 * and describes that content as generation schemas. Each action's raw value is the single word
 * used in three places: the schema's choices, the content written, and the match made when reading
 * back. reviewActionKindRawValue keeps those three uses in step. A ReviewEntry writes its optional
 * fields only when they are set, and reads each property through a helper that throws on the first
 * one missing or malformed.
 */
#include "ai/ReviewSchema.h"

namespace vessa {

QString reviewActionKindRawValue(ReviewActionKind action)
{
    switch (action) {
        case ReviewActionKind::promote: return QStringLiteral("promote");
        case ReviewActionKind::demote: return QStringLiteral("demote");
        case ReviewActionKind::reclassify: return QStringLiteral("reclassify");
    }
    // Reached only by a value outside the three enumerators, which then reads as promote.
    return QStringLiteral("promote");
}

GenerationSchema reviewActionKindGenerationSchema()
{
    // These choice words must stay equal to reviewActionKindRawValue's, since reading compares the
    // model's word against those.
    return GenerationSchema::enumeration(
        QStringLiteral("ReviewActionKind"),
        {QStringLiteral("promote"), QStringLiteral("demote"), QStringLiteral("reclassify")});
}

GeneratedContent reviewActionKindGeneratedContent(ReviewActionKind action)
{
    // The content is a plain string; for example, reclassify is written as "reclassify".
    return reviewActionKindRawValue(action).toStdString();
}

ReviewActionKind reviewActionKindInitFromGeneratedContent(const GeneratedContent& content)
{
    const QString word = GeneratedContentReading::string(content);
    // Tries the enumerators in order and returns the first whose raw value equals the word
    // exactly, so "Promote" or " promote" matches none and falls through.
    for (const ReviewActionKind action :
         {ReviewActionKind::promote, ReviewActionKind::demote, ReviewActionKind::reclassify}) {
        if (word == reviewActionKindRawValue(action)) return action;
    }
    // Throws, so no value is returned past this point.
    GeneratedContentReading::throwUnexpectedValue(word, "ReviewActionKind");
}

GenerationSchema ReviewEntry::generationSchema()
{
    // The descriptions are the model's Portuguese hints, kept free of accents.
    using S = GenerationSchema;
    // The trailing true appears only on targetGroupID and friendlyName, the two fields held as
    // optionals and read back with optionalStringProperty.
    return S::object(
        QStringLiteral("ReviewEntry"),
        {
            S::property(QStringLiteral("id"), QStringLiteral("O mesmo id recebido na entrada."), S::string()),
            S::property(QStringLiteral("action"), std::nullopt, reviewActionKindGenerationSchema()),
            S::property(QStringLiteral("targetGroupID"),
                        QStringLiteral("ID do grupo alvo para promote/reclassify; vazio para demote."), S::string(),
                        true),
            S::property(QStringLiteral("friendlyName"), QStringLiteral("Nome amigavel opcional."), S::string(), true),
            S::property(QStringLiteral("safety"), QStringLiteral("seguro ou revisar."), draftSafetyGenerationSchema()),
            S::property(QStringLiteral("reason"), QStringLiteral("Motivo curto em portugues."), S::string()),
        });
}

GeneratedContent ReviewEntry::generatedContent() const
{
    GeneratedContent out = GeneratedContent::object();
    out["id"] = id.toStdString();
    out["action"] = reviewActionKindGeneratedContent(action);
    // An absent optional leaves its key out rather than writing an empty string.
    if (targetGroupID) out["targetGroupID"] = targetGroupID->toStdString();
    if (friendlyName) out["friendlyName"] = friendlyName->toStdString();
    out["safety"] = draftSafetyGeneratedContent(safety);
    out["reason"] = reason.toStdString();
    return out;
}

ReviewEntry ReviewEntry::initFromGeneratedContent(const GeneratedContent& content)
{
    // Braced initialisation reads the properties in declaration order, so the first
    // missing or malformed one is the one reported.
    return ReviewEntry{
        GeneratedContentReading::stringProperty(content, "id"),
        reviewActionKindInitFromGeneratedContent(GeneratedContentReading::property(content, "action")),
        GeneratedContentReading::optionalStringProperty(content, "targetGroupID"),
        GeneratedContentReading::optionalStringProperty(content, "friendlyName"),
        draftSafetyInitFromGeneratedContent(GeneratedContentReading::property(content, "safety")),
        GeneratedContentReading::stringProperty(content, "reason"),
    };
}

}  // namespace vessa
