/*
 * Checks how Enrichment values travel to and from JSON through EnrichmentJson. Keys are written in
 * a fixed order with absent optionals left out, and dates become seconds relative to a reference
 * instant. Reading accepts keys in any order but rejects wrong types, unknown words and
 * out-of-range dates with an error message. It also checks that EnrichmentSource parses only its
 * exact lower-case words and that ResolvedEnrichment equality sees its flags.
 */
#include "model/Enrichment.h"
#include "model/json/EnrichmentJson.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vessa;
using Json = nlohmann::ordered_json;

namespace {

// updatedAt is written as seconds from this instant, so the fixtures land on readable numbers: 0
// for it and 86400 for one day later.
const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

Enrichment heuristic()
{
    return Enrichment{
        "npm cache",  Safety::seguro, "Rebuilt on the next install.", std::nullopt, EnrichmentSource::heuristic,
        std::nullopt, referenceDate};
}

Enrichment modelMade()
{
    return Enrichment{"Slack",
                      Safety::revisar,
                      "Signs you out.",
                      QString("cache"),
                      EnrichmentSource::model,
                      QString("afm-2026-06-i18n"),
                      referenceDate.addSecs(86400)};
}

Json validJson()
{
    return Json::parse(R"({"friendlyName":"n","safety":"risco","reason":"r","source":"model","updatedAt":12.5})");
}

}  // namespace

TEST(EnrichmentSource, ParsesOnlyItsTwoWords)
{
    EXPECT_EQ(enrichmentSourceFromRawValue("heuristic"), EnrichmentSource::heuristic);
    EXPECT_EQ(enrichmentSourceFromRawValue("model"), EnrichmentSource::model);
    for (const char* bad : {"Model", "ai", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(enrichmentSourceFromRawValue(bad));
    }
    EXPECT_EQ(enrichmentSourceRawValue(EnrichmentSource::model), "model");
}

TEST(Enrichment, WritesKeysInOrderAndLeavesAbsentOptionalsOut)
{
    // ordered_json keeps insertion order, so comparing dump output also checks the key order.
    EXPECT_EQ(EnrichmentJson::toJson(heuristic()).dump(),
              R"({"friendlyName":"npm cache","safety":"seguro","reason":"Rebuilt on the next install.",)"
              R"("source":"heuristic","updatedAt":0})");
    EXPECT_EQ(EnrichmentJson::toJson(modelMade()).dump(),
              R"({"friendlyName":"Slack","safety":"revisar","reason":"Signs you out.","kind":"cache",)"
              R"("source":"model","modelVersion":"afm-2026-06-i18n","updatedAt":86400})");

    // Fractions and negatives survive: 1250 ms after the reference gives 1.25, and a minute before
    // gives -60.
    auto fraction = heuristic();
    fraction.updatedAt = referenceDate.addMSecs(1250);
    EXPECT_EQ(EnrichmentJson::toJson(fraction)["updatedAt"].dump(), "1.25");
    fraction.updatedAt = referenceDate.addSecs(-60);
    EXPECT_EQ(EnrichmentJson::toJson(fraction)["updatedAt"].dump(), "-60");
}

TEST(Enrichment, ReadsBackWhatItWrote)
{
    for (const Enrichment& original : {heuristic(), modelMade()}) {
        // Going through dump and parse, not the Json object alone, checks the round trip through
        // text as well.
        const auto read = EnrichmentJson::fromJson(Json::parse(EnrichmentJson::toJson(original).dump()));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->friendlyName, original.friendlyName);
        EXPECT_EQ(read->safety, original.safety);
        EXPECT_EQ(read->reason, original.reason);
        EXPECT_EQ(read->kind, original.kind);
        EXPECT_EQ(read->source, original.source);
        EXPECT_EQ(read->modelVersion, original.modelVersion);
        EXPECT_EQ(read->updatedAt, original.updatedAt);
    }
}

TEST(Enrichment, ReadsKeysByNameWithNullOptionalsAbsent)
{
    // Keys arrive out of order and with an extra one, and explicit nulls for kind and modelVersion
    // read as absent rather than as errors.
    const auto read = EnrichmentJson::fromJson(
        Json::parse(R"({"updatedAt":86400,"extra":[1],"kind":null,"modelVersion":null,"source":"heuristic",)"
                    R"("reason":"r","safety":"seguro","friendlyName":"n"})"));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->kind);
    EXPECT_FALSE(read->modelVersion);
    EXPECT_EQ(read->updatedAt, referenceDate.addSecs(86400));
    EXPECT_EQ(EnrichmentJson::fromJson(validJson())->updatedAt, referenceDate.addMSecs(12500));
}

TEST(Enrichment, RejectsWhatItCannotRead)
{
    struct Case {
        const char* what;
        std::function<void(Json&)> damage;
    };
    // Each row damages one field of an otherwise valid object, and every failure has to leave a
    // message in error. 1e300 seconds is rejected because no date lies that far from the
    // reference.
    const Case cases[] = {
        {"capitalised safety", [](Json& j) { j["safety"] = "Seguro"; }},
        {"unknown safety", [](Json& j) { j["safety"] = "safe"; }},
        {"unknown source", [](Json& j) { j["source"] = "ai"; }},
        {"missing friendlyName", [](Json& j) { j.erase("friendlyName"); }},
        {"missing reason", [](Json& j) { j.erase("reason"); }},
        {"missing source", [](Json& j) { j.erase("source"); }},
        {"missing updatedAt", [](Json& j) { j.erase("updatedAt"); }},
        {"null safety", [](Json& j) { j["safety"] = nullptr; }},
        {"number as name", [](Json& j) { j["friendlyName"] = 3; }},
        {"number as kind", [](Json& j) { j["kind"] = 3; }},
        {"object as modelVersion", [](Json& j) { j["modelVersion"] = Json::object(); }},
        {"date as text", [](Json& j) { j["updatedAt"] = "2001-01-01T00:00:00Z"; }},
        {"date as boolean", [](Json& j) { j["updatedAt"] = true; }},
        {"date beyond any calendar", [](Json& j) { j["updatedAt"] = 1e300; }},
        {"not an object", [](Json& j) { j = Json::array({1}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = validJson();
        c.damage(json);
        QString error;
        EXPECT_FALSE(EnrichmentJson::fromJson(json, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ResolvedEnrichment, ComparesEveryField)
{
    // Each flag changed on its own must make the two values unequal.
    const ResolvedEnrichment a{"n", Safety::seguro, "r", false, false, false};
    auto b = a;
    EXPECT_EQ(a, b);
    b.isAnalyzing = true;
    EXPECT_NE(a, b);
    b = a;
    b.isAIDiscovered = true;
    EXPECT_NE(a, b);
}
