/*
 * Checks that EnrichmentEntries reads exactly like an ordered std::map of the same records: walked
 * in key order, looked up with find and contains, and changed through insert_or_assign,
 * operator[], fromList, insertMissingHeuristics and adoptKey. Each test applies the same changes
 * to the entries and to a plain Reference map, then compares the two entry by entry with
 * expectSameAs. The records cover empty and null names, time specs and model-sourced fields so
 * nothing is lost between writing and reading. A seeded random walk mixes all three kinds of
 * change to test them together.
 */
#include "ai/EnrichmentEntries.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace vessa {
namespace {

using Reference = std::map<EnrichmentKey, Enrichment>;

const QDateTime seededAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// Builds a heuristic-sourced record with no kind or model version; defaults give a seguro record
// with a shared reason and time.
Enrichment heuristic(const QString& name, Safety safety = Safety::seguro, const QString& reason = "Group reason",
                     const QDateTime& at = seededAt)
{
    return Enrichment{name, safety, reason, std::nullopt, EnrichmentSource::heuristic, std::nullopt, at};
}

// Builds a model-sourced record with a kind, a model version and a time a minute after the seeded
// one.
Enrichment model(const QString& name, Safety safety = Safety::revisar)
{
    return Enrichment{name,
                      safety,
                      "Model reason",
                      QStringLiteral("cache"),
                      EnrichmentSource::model,
                      QStringLiteral("v1"),
                      seededAt.addSecs(60)};
}

// Checks each field separately; the extra checks are needed because QString equality treats null
// and empty alike and QDateTime equality ignores the time spec.
void expectSameEnrichment(const Enrichment& read, const Enrichment& given)
{
    EXPECT_EQ(read.friendlyName, given.friendlyName);
    EXPECT_EQ(read.friendlyName.isNull(), given.friendlyName.isNull());
    EXPECT_EQ(read.safety, given.safety);
    EXPECT_EQ(read.reason, given.reason);
    EXPECT_EQ(read.kind, given.kind);
    EXPECT_EQ(read.source, given.source);
    EXPECT_EQ(read.modelVersion, given.modelVersion);
    EXPECT_EQ(read.updatedAt, given.updatedAt);
    EXPECT_EQ(read.updatedAt.timeSpec(), given.updatedAt.timeSpec());
}

// Everything the entries read as, walked and looked up, against a plain map of the same records.
void expectSameAs(const EnrichmentEntries& entries, const Reference& reference)
{
    // Size is checked first so the walk below can't run past the end of either side.
    ASSERT_EQ(entries.size(), reference.size());
    EXPECT_EQ(entries.empty(), reference.empty());
    auto walked = entries.begin();
    for (const auto& [key, enrichment] : reference) {
        ASSERT_NE(walked, entries.end());
        EXPECT_EQ(walked->first, key);
        expectSameEnrichment(walked->second, enrichment);
        const auto found = entries.find(key);
        ASSERT_NE(found, entries.end());
        // find must land on the same position the walk reached, not just an equal record.
        EXPECT_EQ(found, walked);
        expectSameEnrichment(found->second, enrichment);
        EXPECT_TRUE(entries.contains(key));
        ++walked;
    }
    EXPECT_EQ(walked, entries.end());
    // A key never inserted must not be found.
    EXPECT_EQ(entries.find(EnrichmentKey{"url:/not/listed"}), entries.end());
}

TEST(EnrichmentEntries, ReadsEveryEntryBackAsGiven)
{
    struct Case {
        const char* key;
        Enrichment enrichment;
    };
    // The names cover ones equal to the key's tail, unrelated ones, empty, null and the whole key,
    // and the times cover local, offset and invalid values, so every form must read back
    // unchanged.
    const Case cases[] = {
        {"url:/h/p/node_modules", heuristic("node_modules")},              // the name ends the key
        {"url:/h/p/build", heuristic("build \u2014 p", Safety::revisar)},  // a name of its own
        {"url:/h/.cache/pip", heuristic("Caches \u00B7 ~/.cache/pip")},
        {"url:/h/empty", heuristic("")},
        {"url:/h/null", heuristic(QString())},
        {"url:/h/whole-key", heuristic("url:/h/whole-key")},
        {"bundle:app", heuristic("app", Safety::risco, "Other reason")},
        {"url:/h/local", heuristic("local", Safety::seguro, "Group reason", seededAt.toLocalTime())},
        {"url:/h/offset", heuristic("offset", Safety::seguro, "Group reason", seededAt.toOffsetFromUtc(3600))},
        {"url:/h/invalid", heuristic("invalid", Safety::seguro, "Group reason", QDateTime())},
        {"url:/h/kind", Enrichment{"kind", Safety::seguro, "R", QStringLiteral("cache"), EnrichmentSource::heuristic,
                                   std::nullopt, seededAt}},
        {"url:/h/model", model("Model name")},
    };
    EnrichmentEntries entries;
    Reference reference;
    // Given out of key order, as a model's answers come.
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
        // Inserting from the last case back means keys arrive out of order, so the sorted walk
        // can't just follow insertion order.
        entries.insert_or_assign(EnrichmentKey{c->key}, c->enrichment);
        reference.insert_or_assign(EnrichmentKey{c->key}, c->enrichment);
    }
    expectSameAs(entries, reference);
    // The same given at once in any order, an earlier record of a key given up for a later one.
    std::vector<std::pair<EnrichmentKey, Enrichment>> list = {{EnrichmentKey{"url:/h/kind"}, model("Replaced")}};
    for (auto c = std::rbegin(cases); c != std::rend(cases); ++c)
        list.emplace_back(EnrichmentKey{c->key}, c->enrichment);
    // The early "Replaced" record for url:/h/kind is overridden later in the list, so fromList
    // keeps the last record of a key.
    expectSameAs(EnrichmentEntries::fromList(list), reference);
    // Only a record that is heuristic-sourced with no kind and no model version counts as held as
    // heuristic: cases[10] has a kind and cases[11] comes from the model.
    EXPECT_TRUE(EnrichmentEntries::isHeldAsHeuristic(cases[0].enrichment));
    EXPECT_FALSE(EnrichmentEntries::isHeldAsHeuristic(cases[10].enrichment));
    EXPECT_FALSE(EnrichmentEntries::isHeldAsHeuristic(cases[11].enrichment));

    // A copy reads the same, and the two change apart.
    EnrichmentEntries copy = entries;
    // Both changes go to the copy only; checking the original afterwards shows the two don't share
    // records.
    copy.insert_or_assign(EnrichmentKey{"url:/h/p/node_modules"}, model("Refined"));
    copy[EnrichmentKey{"url:/h/p/build"}].safety = Safety::risco;
    expectSameAs(entries, reference);
    EXPECT_EQ(copy.find(EnrichmentKey{"url:/h/p/build"})->second.safety, Safety::risco);
    // Changing safety through operator[] leaves the rest of the record, such as its name, intact.
    EXPECT_EQ(copy.find(EnrichmentKey{"url:/h/p/build"})->second.friendlyName, "build \u2014 p");
}

// Bulk seeding adds only keys not yet held and, within one call, only the first record given for a
// key; it returns whether anything was added.
TEST(EnrichmentEntries, SeedingInBulkKeepsWhatIsHeldAndTheFirstOfAKey)
{
    EnrichmentEntries entries = {{EnrichmentKey{"url:/h/b"}, model("Model B")},
                                 {EnrichmentKey{"url:/h/d"}, heuristic("earlier d")}};
    Reference reference = {{EnrichmentKey{"url:/h/b"}, model("Model B")},
                           {EnrichmentKey{"url:/h/d"}, heuristic("earlier d")}};
    const QDateTime later = seededAt.addSecs(5);
    // The 4 passed here is fewer than the five add calls, and everything given is still handled as
    // expected.
    const bool added = entries.insertMissingHeuristics(4, [&](const auto& add) {
        add(EnrichmentKey{"url:/h/c"}, "c", Safety::revisar, "First group", later);
        add(EnrichmentKey{"url:/h/b"}, "b", Safety::seguro, "First group", later);
        add(EnrichmentKey{"url:/h/a"}, "Titled a", Safety::seguro, "First group", later);
        add(EnrichmentKey{"url:/h/c"}, "c again", Safety::risco, "Second group", later);
        add(EnrichmentKey{"url:/h/d"}, "d", Safety::risco, "Second group", later);
    });
    EXPECT_TRUE(added);
    // Only c (the first of its two records) and a are new; b and d keep what was held before.
    reference.emplace(EnrichmentKey{"url:/h/c"}, heuristic("c", Safety::revisar, "First group", later));
    reference.emplace(EnrichmentKey{"url:/h/a"}, heuristic("Titled a", Safety::seguro, "First group", later));
    expectSameAs(entries, reference);

    // Every key given is already held, so nothing is added and false comes back.
    EXPECT_FALSE(entries.insertMissingHeuristics(
        1, [&](const auto& add) { add(EnrichmentKey{"url:/h/a"}, "a", Safety::risco, "Third group", later); }));
    expectSameAs(entries, reference);
}

// Any mix of changes leaves the entries reading exactly as a plain map given the same changes.
TEST(EnrichmentEntries, ReadsAsAPlainMapThroughAnyMixOfChanges)
{
    // A fixed seed makes the sequence repeat on each run, so a failing step can be reproduced.
    std::mt19937 random(20261215);
    const auto pick = [&](int count) { return int(random() % unsigned(count)); };
    const auto keyOf = [&](int n) {
        // Every third number gives a bundle key, so keys of both prefixes mix in the sort order.
        return EnrichmentKey{n % 3 == 0 ? QStringLiteral("bundle:%1").arg(n) : QStringLiteral("url:/h/i%1").arg(n)};
    };
    const auto someEnrichment = [&](const EnrichmentKey& key) {
        const QString tail = key.rawValue.section(QLatin1Char('/'), -1);
        const QString reasons[] = {"r1", "r2", ""};
        // Half the records use the key's tail as name, a quarter another name and a quarter come
        // from the model.
        switch (pick(4)) {
            case 0: return model("Model " + tail, Safety(pick(3)));
            case 1: return heuristic("Named " + tail, Safety(pick(3)), reasons[pick(3)], seededAt.addSecs(pick(3)));
            default: return heuristic(tail, Safety(pick(3)), reasons[pick(3)], seededAt.addSecs(pick(3)));
        }
    };
    EnrichmentEntries entries;
    Reference reference;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        switch (pick(3)) {
            case 0: {
                const EnrichmentKey key = keyOf(pick(60));
                const Enrichment enrichment = someEnrichment(key);
                entries.insert_or_assign(key, enrichment);
                reference.insert_or_assign(key, enrichment);
                break;
            }
            case 1: {
                const EnrichmentKey key = keyOf(pick(60));
                const Safety safety = Safety(pick(3));
                // operator[] on a missing key first creates a default record, which the plain map
                // does the same way.
                entries[key].safety = safety;
                reference[key].safety = safety;
                break;
            }
            default: {
                std::vector<std::pair<EnrichmentKey, Enrichment>> batch;
                for (int n = pick(12); n > 0; --n) {
                    const EnrichmentKey key = keyOf(pick(60));
                    Enrichment enrichment = someEnrichment(key);
                    // insertMissingHeuristics only receives name, safety, reason and time, so the
                    // reference records drop kind and version to match what the entries can hold.
                    enrichment.kind.reset();
                    enrichment.modelVersion.reset();
                    enrichment.source = EnrichmentSource::heuristic;
                    batch.emplace_back(key, enrichment);
                }
                bool expectAdded = false;
                for (const auto& [key, enrichment] : batch)
                    expectAdded = reference.emplace(key, enrichment).second || expectAdded;
                const bool added = entries.insertMissingHeuristics(batch.size(), [&](const auto& add) {
                    for (const auto& [key, e] : batch) add(key, e.friendlyName, e.safety, e.reason, e.updatedAt);
                });
                EXPECT_EQ(added, expectAdded);
                break;
            }
        }
        expectSameAs(entries, reference);
        // Stops at the first divergence, since every later step would fail too and bury the cause.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace vessa

namespace vessa {
namespace {

// adoptKey swaps a held key for the given key object, so the stored key shares that object's
// characters; keys not held return false, and no read of the entries changes either way.
TEST(EnrichmentEntries, AnAdoptedKeySharesItsCharactersAndChangesNothingElse)
{
    Reference reference = {{EnrichmentKey{"url:/h/seeded"}, heuristic("seeded")},
                           {EnrichmentKey{"url:/h/model"}, model("Model")}};
    EnrichmentEntries entries = {{EnrichmentKey{"url:/h/seeded"}, heuristic("seeded")},
                                 {EnrichmentKey{"url:/h/model"}, model("Model")}};
    for (const char* text : {"url:/h/seeded", "url:/h/model"}) {
        SCOPED_TRACE(text);
        // Built fresh from UTF-8 so its characters are separate from the key the entries already
        // hold.
        const EnrichmentKey listed{QString::fromUtf8(text)};  // the listed item's own copy
        EXPECT_TRUE(entries.adoptKey(listed));
        // Equal data pointers show the stored key now shares the given key's characters instead of
        // keeping its own copy.
        EXPECT_EQ(entries.find(listed)->first.rawValue.constData(), listed.rawValue.constData());
        expectSameAs(entries, reference);
    }
    EXPECT_FALSE(entries.adoptKey(EnrichmentKey{"url:/h/not-held"}));
    expectSameAs(entries, reference);
}

}  // namespace
}  // namespace vessa
