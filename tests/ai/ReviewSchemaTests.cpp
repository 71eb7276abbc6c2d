/*
 * Tests the structured-output schema a language model answers with when reviewing cleanup items,
 * along with its decoding and encoding. decodeBatch parses JSON into GeneratedContent, wraps it as
 * a response and decodes it into either a ReviewBatch or a LanguageModelError. The first test pins
 * the schema's shape: one entries array of ReviewEntry objects, fields in a fixed order with fixed
 * descriptions, two enumerations and a required list. The second shows that a single bad entry
 * fails the whole batch with one exact message. The third checks that encoding omits absent
 * optional fields and round-trips.
 */
#include "ai/ReviewSchema.h"
#include "platform/LanguageModelCall.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

// Decodes through LanguageModelCall, returning either the batch or the error variant.
Generated<ReviewBatch> decodeBatch(const char* json)
{
    return LanguageModelCall::decode<ReviewBatch>(LanguageModelResponse(GeneratedContent::parse(json)));
}

// Collects an object's keys in iteration order, so tests can check the order of properties and not
// only their presence.
std::vector<std::string> keys(const GeneratedContent& object)
{
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
}

TEST(ReviewSchema, DescribesTheAnswerInOrderWithItsPortugueseDescriptions)
{
    const GenerationSchema batch = ReviewBatch::generationSchema();
    ASSERT_EQ(batch.kind, GenerationSchema::Kind::object);
    EXPECT_EQ(batch.typeName, QStringLiteral("ReviewBatch"));
    // Neither the batch nor its entries property carries a description; only the entry fields do.
    EXPECT_FALSE(batch.description);
    ASSERT_EQ(batch.properties.size(), 1u);
    EXPECT_EQ(batch.properties[0].name, QStringLiteral("entries"));
    EXPECT_FALSE(batch.properties[0].description);
    EXPECT_FALSE(batch.properties[0].isOptional);
    ASSERT_EQ(batch.properties[0].schema->kind, GenerationSchema::Kind::array);

    const GenerationSchema& entry = *batch.properties[0].schema->element;
    EXPECT_EQ(entry.typeName, QStringLiteral("ReviewEntry"));
    EXPECT_FALSE(entry.description);
    struct Expected {
        const char* name;
        const char* description;  // nullptr: none
        GenerationSchema::Kind kind;
        bool isOptional;
    };
    // The array order is the order the schema must declare. action has no description, and
    // targetGroupID and friendlyName are the only optional fields.
    const Expected expected[] = {
        {"id", "O mesmo id recebido na entrada.", GenerationSchema::Kind::string, false},
        {"action", nullptr, GenerationSchema::Kind::enumeration, false},
        {"targetGroupID", "ID do grupo alvo para promote/reclassify; vazio para demote.",
         GenerationSchema::Kind::string, true},
        {"friendlyName", "Nome amigavel opcional.", GenerationSchema::Kind::string, true},
        {"safety", "seguro ou revisar.", GenerationSchema::Kind::enumeration, false},
        {"reason", "Motivo curto em portugues.", GenerationSchema::Kind::string, false},
    };
    ASSERT_EQ(entry.properties.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const GenerationProperty& property = entry.properties[i];
        EXPECT_EQ(property.name, QString::fromUtf8(expected[i].name));
        if (expected[i].description) {
            EXPECT_EQ(property.description, QString::fromUtf8(expected[i].description));
            // Comparing UTF-8 bytes with the raw literal fails if any character outside ASCII
            // appears, since it would encode to more bytes.
            EXPECT_EQ(property.description->toUtf8(), QByteArray(expected[i].description)) << "plain ASCII, no accents";
        } else {
            EXPECT_FALSE(property.description);
        }
        EXPECT_EQ(property.schema->kind, expected[i].kind);
        EXPECT_EQ(property.isOptional, expected[i].isOptional);
    }
    // Index 1 is action and index 4 is safety, following the order checked above.
    const GenerationSchema& action = *entry.properties[1].schema;
    EXPECT_EQ(action.typeName, QStringLiteral("ReviewActionKind"));
    EXPECT_FALSE(action.description);
    EXPECT_EQ(action.choices, (std::vector<QString>{QStringLiteral("promote"), QStringLiteral("demote"),
                                                    QStringLiteral("reclassify")}));
    const GenerationSchema& safety = *entry.properties[4].schema;
    EXPECT_EQ(safety.typeName, QStringLiteral("DraftSafety"));
    EXPECT_EQ(safety.choices, (std::vector<QString>{QStringLiteral("seguro"), QStringLiteral("revisar")}));

    // The generated JSON schema lists the required fields in declaration order and leaves out both
    // optional ones.
    const auto required = batch.jsonSchema()["properties"]["entries"]["items"]["required"];
    EXPECT_EQ(required, nlohmann::ordered_json::parse(R"(["id","action","safety","reason"])"));
}

TEST(ReviewSchema, DecodesEntriesAndFailsTheWholeBatchOnAnyBadEntry)
{
    struct Case {
        const char* label;
        const char* json;
        const char* failure;  // nullptr: decodes
    };
    // Enum values match case-sensitively, so Promote is rejected. A wrong JSON type gets a type
    // message, and a missing property is named. Within one entry, a missing id is reported ahead
    // of the bad action.
    const Case cases[] = {
        {"every field",
         R"({"entries":[{"id":"0","action":"reclassify","targetGroupID":"cache.npm","friendlyName":"npm",)"
         R"("safety":"revisar","reason":"Cache"}]})",
         nullptr},
        {"without the optional fields", R"({"entries":[{"id":"1","action":"demote","safety":"seguro","reason":"R"}]})",
         nullptr},
        {"no entries", R"({"entries":[]})", nullptr},
        {"action in another letter case",
         R"({"entries":[{"id":"0","action":"Promote","safety":"seguro","reason":"R"}]})",
         "Unexpected value \"Promote\" for ReviewActionKind"},
        {"action outside the choices", R"({"entries":[{"id":"0","action":"move","safety":"seguro","reason":"R"}]})",
         "Unexpected value \"move\" for ReviewActionKind"},
        {"action that is no string", R"({"entries":[{"id":"0","action":1,"safety":"seguro","reason":"R"}]})",
         "Expected a string but found number"},
        {"safety risco", R"({"entries":[{"id":"0","action":"promote","safety":"risco","reason":"R"}]})",
         "Unexpected value \"risco\" for DraftSafety"},
        {"missing reason", R"({"entries":[{"id":"0","action":"promote","safety":"seguro"}]})",
         "Missing property \"reason\""},
        {"missing safety", R"({"entries":[{"id":"0","action":"promote","reason":"R"}]})",
         "Missing property \"safety\""},
        {"missing id before a bad action", R"({"entries":[{"action":"x","safety":"seguro","reason":"R"}]})",
         "Missing property \"id\""},
        {"target that is no string",
         R"({"entries":[{"id":"0","action":"promote","targetGroupID":7,"safety":"seguro","reason":"R"}]})",
         "Property \"targetGroupID\" is not a string but number"},
        {"one bad entry among good ones",
         R"({"entries":[{"id":"0","action":"promote","safety":"seguro","reason":"R"},)"
         R"({"id":"1","action":"promote","safety":"seguro"}]})",
         "Missing property \"reason\""},
        {"no entries property", R"({"items":[]})", "Missing property \"entries\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = decodeBatch(c.json);
        if (!c.failure) {
            EXPECT_TRUE(std::holds_alternative<ReviewBatch>(result));
            continue;
        }
        // Each failure must be decodingFailed and carry exactly the message in the table.
        ASSERT_TRUE(std::holds_alternative<LanguageModelError>(result));
        const auto& error = std::get<LanguageModelError>(result);
        EXPECT_EQ(error.kind, LanguageModelError::Kind::decodingFailed);
        EXPECT_EQ(error.message, QString::fromUtf8(c.failure));
    }

    // A two-entry batch decodes with absent optional fields as nullopt rather than empty strings.
    const auto full = std::get<ReviewBatch>(decodeBatch(
        R"({"entries":[{"id":"0","action":"reclassify","targetGroupID":"cache.npm","friendlyName":"npm",)"
        R"("safety":"revisar","reason":"Cache"},{"id":"1","action":"demote","safety":"seguro","reason":"R"}]})"));
    const std::vector<ReviewEntry> expected = {
        {QStringLiteral("0"), ReviewActionKind::reclassify, QStringLiteral("cache.npm"), QStringLiteral("npm"),
         DraftSafety::revisar, QStringLiteral("Cache")},
        {QStringLiteral("1"), ReviewActionKind::demote, std::nullopt, std::nullopt, DraftSafety::seguro,
         QStringLiteral("R")},
    };
    EXPECT_EQ(full.entries, expected);
}

TEST(ReviewSchema, WritesOnlyThePresentOptionalFieldsInDeclarationOrder)
{
    // With no target or friendly name, encoding must leave both keys out instead of writing null,
    // as the dump below pins.
    const ReviewEntry bare{QStringLiteral("3"), ReviewActionKind::promote, std::nullopt,
                           std::nullopt,        DraftSafety::revisar,      QStringLiteral("Motivo")};
    const GeneratedContent bareContent = bare.generatedContent();
    EXPECT_EQ(keys(bareContent), (std::vector<std::string>{"id", "action", "safety", "reason"}));
    EXPECT_EQ(bareContent.dump(), R"({"id":"3","action":"promote","safety":"revisar","reason":"Motivo"})");

    ReviewEntry full = bare;
    full.action = ReviewActionKind::reclassify;
    full.targetGroupID = QStringLiteral("trash");
    full.friendlyName = QStringLiteral("Lixo");
    // Present optional fields sit between action and safety, in declaration order.
    EXPECT_EQ(keys(full.generatedContent()),
              (std::vector<std::string>{"id", "action", "targetGroupID", "friendlyName", "safety", "reason"}));

    const ReviewBatch batch{{bare, full}};
    EXPECT_EQ(keys(batch.generatedContent()), std::vector<std::string>{"entries"});
    // Decoding the encoded batch must give an equal batch, so the two directions agree.
    EXPECT_EQ(ReviewBatch::initFromGeneratedContent(batch.generatedContent()), batch);

    // Each action value must survive encoding and decoding on its own.
    for (const ReviewActionKind action :
         {ReviewActionKind::promote, ReviewActionKind::demote, ReviewActionKind::reclassify}) {
        EXPECT_EQ(reviewActionKindInitFromGeneratedContent(reviewActionKindGeneratedContent(action)), action);
    }
}

}  // namespace
}  // namespace vessa
