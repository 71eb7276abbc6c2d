/*
 * Checks the contract for the language model's enrichment answer: the schema EnrichmentBatch
 * publishes, the decoding of a model response into a batch, and the encoding of a batch back to
 * generated content. Decoding goes through LanguageModelCall::decode, which yields a variant
 * holding either an EnrichmentBatch or a LanguageModelError, and the tests compare the error
 * message text exactly. The schema test fixes property names, order, descriptions, kinds and
 * optionality. The encoding test fixes the JSON dump text in the same way.
 */
#include "ai/EnrichmentSchema.h"
#include "platform/LanguageModelCall.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

// Parses the text, wraps it as a LanguageModelResponse and decodes it as an EnrichmentBatch, so
// each case below goes through one helper and reads either the batch or the error from the
// variant.
Generated<EnrichmentBatch> decodeBatch(const char* json)
{
    return LanguageModelCall::decode<EnrichmentBatch>(LanguageModelResponse(GeneratedContent::parse(json)));
}

TEST(EnrichmentSchema, DescribesTheAnswerInOrderWithItsEnglishDescriptions)
{
    // The top level is an object with a single required array property, entries. Neither it nor
    // the property carries a description, so EXPECT_FALSE checks that the optional description is
    // absent rather than empty.
    const GenerationSchema batch = EnrichmentBatch::generationSchema();
    ASSERT_EQ(batch.kind, GenerationSchema::Kind::object);
    EXPECT_EQ(batch.typeName, QStringLiteral("EnrichmentBatch"));
    EXPECT_FALSE(batch.description);
    ASSERT_EQ(batch.properties.size(), 1u);
    EXPECT_EQ(batch.properties[0].name, QStringLiteral("entries"));
    EXPECT_FALSE(batch.properties[0].description);
    EXPECT_FALSE(batch.properties[0].isOptional);
    ASSERT_EQ(batch.properties[0].schema->kind, GenerationSchema::Kind::array);

    // element is the array's item schema. The ASSERT on Kind::array above ends the test before
    // this line if the property is not an array.
    const GenerationSchema& entry = *batch.properties[0].schema->element;
    EXPECT_EQ(entry.typeName, QStringLiteral("EnrichedEntry"));
    EXPECT_FALSE(entry.description);
    struct Expected {
        const char* name;
        const char* description;
        GenerationSchema::Kind kind;
        bool isOptional;
    };
    // Properties are compared by index, so reordering the fields of EnrichedEntry fails this
    // table. Only kind is optional.
    const Expected expected[] = {
        {"id", "The same id received in the input, used to match the response.", GenerationSchema::Kind::string, false},
        {"friendlyName", "Short human-readable name.", GenerationSchema::Kind::string, false},
        {"safety", "seguro = rebuildable junk; revisar = may contain user data.", GenerationSchema::Kind::enumeration,
         false},
        {"reason", "Short reason in the user's language (English or Brazilian Portuguese).",
         GenerationSchema::Kind::string, false},
        {"kind", "Optional category (e.g. cache, app, log).", GenerationSchema::Kind::string, true},
    };
    ASSERT_EQ(entry.properties.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entry.properties[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(entry.properties[i].description, QString::fromUtf8(expected[i].description));
        EXPECT_EQ(entry.properties[i].schema->kind, expected[i].kind);
        EXPECT_EQ(entry.properties[i].isOptional, expected[i].isOptional);
    }
    // Index 2 is safety in the table above. Its schema is an enumeration whose choices are exactly
    // the two lowercase words, in this order.
    const GenerationSchema& safety = *entry.properties[2].schema;
    EXPECT_EQ(safety.typeName, QStringLiteral("DraftSafety"));
    EXPECT_FALSE(safety.description);
    EXPECT_EQ(safety.choices, (std::vector<QString>{QStringLiteral("seguro"), QStringLiteral("revisar")}));
}

TEST(EnrichmentSchema, DecodesEntriesAndFailsTheWholeBatchOnAnyBadEntry)
{
    // An empty error string marks a case that must decode; any other text is the exact message the
    // decoder must give.
    struct Case {
        const char* json;
        const char* error;  // empty: decodes
    };
    // The cases show several rules. Matching of safety is exact, so case and a leading space both
    // fail. When id is missing and safety is "x", the missing id is reported, not the bad value.
    // kind may be absent but not a number. A safety number and a kind number give differently
    // worded messages. One bad entry after a good one fails the whole batch.
    const Case cases[] = {
        {R"({"entries":[]})", ""},
        {R"({"entries":[{"id":"0","friendlyName":"N","safety":"seguro","reason":"R"}]})", ""},
        {R"({"entries":[{"id":"0","friendlyName":"N","safety":"revisar","reason":"R","kind":"cache"}]})", ""},
        {R"({"entries":[{"id":"0","safety":"seguro","reason":"R"}]})", "Missing property \"friendlyName\""},
        {R"({"entries":[{"id":"0","friendlyName":"N","safety":"seguro"}]})", "Missing property \"reason\""},
        {R"({"entries":[{"id":"0","friendlyName":"N","reason":"R"}]})", "Missing property \"safety\""},
        {R"({"entries":[{"friendlyName":"N","safety":"x","reason":"R"}]})", "Missing property \"id\""},
        {R"({"entries":[{"id":"0","friendlyName":"N","safety":"risco","reason":"R"}]})",
         "Unexpected value \"risco\" for DraftSafety"},
        {R"({"entries":[{"id":"0","friendlyName":"N","safety":"Seguro","reason":"R"}]})",
         "Unexpected value \"Seguro\" for DraftSafety"},
        {R"({"entries":[{"id":"0","friendlyName":"N","safety":" seguro","reason":"R"}]})",
         "Unexpected value \" seguro\" for DraftSafety"},
        {R"({"entries":[{"id":"0","friendlyName":"N","safety":1,"reason":"R"}]})",
         "Expected a string but found number"},
        {R"({"entries":[{"id":"0","friendlyName":"N","safety":"seguro","reason":"R","kind":7}]})",
         "Property \"kind\" is not a string but number"},
        {R"({"entries":[{"id":"0","friendlyName":"N","safety":"seguro","reason":"R"},)"
         R"({"id":"1","friendlyName":"M","safety":"risco","reason":"R"}]})",
         "Unexpected value \"risco\" for DraftSafety"},
        {R"({"entries":{}})", "Property \"entries\" is not an array but object"},
        {R"({})", "Missing property \"entries\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto result = decodeBatch(c.json);
        if (*c.error == '\0') {
            EXPECT_TRUE(std::holds_alternative<EnrichmentBatch>(result));
        } else {
            // A failing case must yield kind decodingFailed. The ASSERT stops the test before
            // std::get could throw if a batch came back instead.
            ASSERT_TRUE(std::holds_alternative<LanguageModelError>(result));
            const auto& error = std::get<LanguageModelError>(result);
            EXPECT_EQ(error.kind, LanguageModelError::Kind::decodingFailed);
            EXPECT_EQ(error.message.toStdString(), c.error);
        }
    }
}

TEST(EnrichmentSchema, DecodedEntriesKeepTheirFieldsAndOrder)
{
    // The first entry lists its properties in another order, and the second has kind null. This
    // shows that decoding matches properties by name, keeps entries in array order, and reads a
    // null kind as std::nullopt.
    const auto result =
        decodeBatch(R"({"entries":[{"kind":"log","reason":"R1","safety":"revisar","friendlyName":"N1","id":"3"},)"
                    R"({"id":"0","friendlyName":"N0","safety":"seguro","reason":"R0","kind":null}]})");
    ASSERT_TRUE(std::holds_alternative<EnrichmentBatch>(result));
    const EnrichmentBatch expected{{
        EnrichedEntry{QStringLiteral("3"), QStringLiteral("N1"), DraftSafety::revisar, QStringLiteral("R1"),
                      QStringLiteral("log")},
        EnrichedEntry{QStringLiteral("0"), QStringLiteral("N0"), DraftSafety::seguro, QStringLiteral("R0"),
                      std::nullopt},
    }};
    EXPECT_EQ(std::get<EnrichmentBatch>(result), expected);
}

TEST(EnrichmentSchema, GeneratedContentLeavesAnAbsentKindOut)
{
    EnrichedEntry entry{QStringLiteral("0"), QStringLiteral("N"), DraftSafety::revisar, QStringLiteral("R"),
                        std::nullopt};
    // An absent kind is left out of the dump rather than written as null, and the properties come
    // out in schema order.
    EXPECT_EQ(entry.generatedContent().dump(), R"({"id":"0","friendlyName":"N","safety":"revisar","reason":"R"})");
    entry.kind = QStringLiteral("cache");
    EXPECT_EQ(entry.generatedContent().dump(),
              R"({"id":"0","friendlyName":"N","safety":"revisar","reason":"R","kind":"cache"})");

    const EnrichmentBatch batch{{entry}};
    // Encoding and then initFromGeneratedContent gives back an equal batch.
    EXPECT_EQ(EnrichmentBatch::initFromGeneratedContent(batch.generatedContent()), batch);
    // An empty batch still writes entries as an empty array. Decoding needs that key, as the {}
    // case above shows.
    EXPECT_EQ(EnrichmentBatch{}.generatedContent().dump(), R"({"entries":[]})");
    // A single safety value encodes as a bare JSON string.
    EXPECT_EQ(draftSafetyGeneratedContent(DraftSafety::seguro).dump(), R"("seguro")");
}

}  // namespace
}  // namespace vessa
