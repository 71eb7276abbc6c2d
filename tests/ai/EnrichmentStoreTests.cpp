/*
 * Tests EnrichmentStore, which maps EnrichmentKey to Enrichment. Entries are seeded from cleanup
 * groups, updated by model answers, and saved to a JSON cache file after a debounce. The file also
 * tests EnrichmentPolicy's choice of eligible items. The store is given a ManualClock for both
 * clock parameters, so the tests advance time by hand to fire the save and call
 * waitForPendingWrites to let the writer finish before reading the file. Loading refuses a file
 * whole on a bad header, malformed entry or oversized text, leaving the store empty. Entries from
 * other model versions are dropped one at a time.
 */
#include "ai/EnrichmentCacheFile.h"
#include "ai/EnrichmentPolicy.h"
#include "ai/EnrichmentStore.h"
#include "model/Localization.h"
#include "model/json/EnrichmentJson.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

#include <sys/stat.h>

namespace vessa {
namespace {

using test::ManualClock;
using namespace std::chrono_literals;

// The enrichment key is "url:" followed by the path, which is how the tests below address entries;
// for example, /a becomes url:/a.
ScannableItem item(const QString& path)
{
    return ScannableItem{path, path.section(QLatin1Char('/'), -1), path,        1,
                         true, EnrichmentKey{"url:" + path},       std::nullopt, {}};
}

// Every group gets the same baselineReason, so seeded entries can be recognised by it. The title
// is "Title of " followed by the id.
CleanupGroup group(const QString& id, const QString& provider, std::vector<ScannableItem> items,
                   Safety safety = Safety::seguro)
{
    CleanupGroup g;
    g.id = id;
    g.title = QStringLiteral("Title of ") + id;
    g.providerID = CleanupProviderID{provider};
    g.items = std::move(items);
    g.baselineSafety = safety;
    g.baselineReason = QStringLiteral("Baseline reason");
    return g;
}

// A model-sourced enrichment with a fixed reason and kind. The default version equals the store's
// default model version, as the defaults test at the end checks, so these entries survive a load.
Enrichment modelEnrichment(const QString& name, Safety safety, const QDateTime& at,
                           std::optional<QString> version = QStringLiteral("afm-2026-06-i18n"))
{
    return Enrichment{name,
                      safety,
                      QStringLiteral("Model reason"),
                      QStringLiteral("cache"),
                      EnrichmentSource::model,
                      std::move(version),
                      at};
}

// Returns empty bytes when the file cannot be opened, so a missing file and an empty one compare
// alike.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Creates the parent folder first, because the store's path lies in a subfolder of the temporary
// directory that does not exist yet.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class EnrichmentStoreTest : public ::testing::Test {
protected:
    // The same ManualClock is passed for both clock parameters, so the clock's now() and
    // pendingTimers describe the store's timestamps and save timer. A second store built here on
    // the same path is how the reload tests work.
    std::unique_ptr<EnrichmentStore> makeStore()
    {
        return std::make_unique<EnrichmentStore>(path, EnrichmentStore::defaultModelVersion(),
                                                 EnrichmentStore::defaultDebounce, clock, clock);
    }

    // Member order matters: store is initialized last because makeStore reads path and clock,
    // which must already be set.
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/Vessa/enrichment-cache.json");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<EnrichmentStore> store = makeStore();
};

// Only the provider counts, not the group id. /c is left out because its provider is shallow, even
// though its id starts with discover, and /d is kept although its id does not start with discover.
TEST(EnrichmentPolicy, TakesTheItemsOfDiscoverProvidersOnly)
{
    const auto keys = EnrichmentPolicy::eligibleKeys({
        group(QStringLiteral("discover.caches"), QStringLiteral("discover"),
              {item(QStringLiteral("/a")), item(QStringLiteral("/b"))}),
        group(QStringLiteral("discover.appSupport"), QStringLiteral("shallow"), {item(QStringLiteral("/c"))}),
        group(QStringLiteral("elsewhere"), QStringLiteral("discover"), {item(QStringLiteral("/d"))}),
    });
    EXPECT_EQ(keys,
              (std::set<EnrichmentKey>{EnrichmentKey{QStringLiteral("url:/a")}, EnrichmentKey{QStringLiteral("url:/b")},
                                       EnrichmentKey{QStringLiteral("url:/d")}}));
}

TEST_F(EnrichmentStoreTest, SeedsNamesFromTheGroup)
{
    store->seedHeuristics({
        group(QStringLiteral("cache.pkg"), QStringLiteral("fixed"),
              {item(QStringLiteral("/home/u/.npm/_cacache")), item(QStringLiteral("/home/u/.cargo/registry")),
               item(QStringLiteral("/srv/elsewhere"))},
              Safety::revisar),
        group(QStringLiteral("cache.one"), QStringLiteral("fixed"), {item(QStringLiteral("/home/u/.npm/x"))}),
        group(QStringLiteral("project.node"), QStringLiteral("project"),
              {item(QStringLiteral("/src/shop/node_modules"))}),
    });
    // The expected seeded names follow from the examples. Items under /home/u in a group of
    // several get a middle dot and a ~ path: _cacache gives ~/.npm, while registry keeps
    // ~/.cargo/registry. /srv/elsewhere and a group's single item get the bare title. A project
    // group joins the folder and its parent with an em dash.
    struct Expected {
        const char* key;
        const char16_t* name;
    };
    const Expected expected[] = {
        {"url:/home/u/.npm/_cacache", u"Title of cache.pkg \u00B7 ~/.npm"},
        {"url:/home/u/.cargo/registry", u"Title of cache.pkg \u00B7 ~/.cargo/registry"},
        {"url:/srv/elsewhere", u"Title of cache.pkg"},
        {"url:/home/u/.npm/x", u"Title of cache.one"},
        {"url:/src/shop/node_modules", u"node_modules \u2014 shop"},
    };
    ASSERT_EQ(store->entries().size(), std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        const auto entry = store->enrichment(EnrichmentKey{QString::fromUtf8(e.key)});
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->friendlyName, QString::fromUtf16(e.name));
        EXPECT_EQ(entry->reason, QStringLiteral("Baseline reason"));
        EXPECT_EQ(entry->source, EnrichmentSource::heuristic);
        EXPECT_FALSE(entry->kind);
        EXPECT_FALSE(entry->modelVersion);
        // Seeding stamps the injected clock's current time.
        EXPECT_EQ(entry->updatedAt, clock->now());
    }
    // The group's baseline safety carries over to each of its seeded entries.
    EXPECT_EQ(store->enrichment(EnrichmentKey{QStringLiteral("url:/srv/elsewhere")})->safety, Safety::revisar);
}

TEST_F(EnrichmentStoreTest, SeedingNeverReplacesAnEntry)
{
    const auto groups = std::vector<CleanupGroup>{group(QStringLiteral("discover.caches"), QStringLiteral("discover"),
                                                        {item(QStringLiteral("/a")), item(QStringLiteral("/b"))})};
    store->seedHeuristics(groups);
    const QDateTime seededAt = clock->now();
    store->apply({{EnrichmentKey{QStringLiteral("url:/b")}, modelEnrichment("Model B", Safety::seguro, seededAt)}});
    clock->advance(5s);
    int notifications = 0;
    // The counter is connected after the first seed and apply, so only the second seeding is
    // counted.
    QObject::connect(store.get(), &EnrichmentStore::entriesChanged, [&] { ++notifications; });

    // Reseeding the same groups changes nothing and emits no signal. /a keeps its first time
    // despite the 5 s advance, and /b keeps its model name.
    store->seedHeuristics(groups);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(store->enrichment(EnrichmentKey{QStringLiteral("url:/a")})->updatedAt, seededAt);
    EXPECT_EQ(store->enrichment(EnrichmentKey{QStringLiteral("url:/b")})->friendlyName, QStringLiteral("Model B"));
}

TEST_F(EnrichmentStoreTest, AModelResultKeepsAStoredSafety)
{
    store->seedHeuristics({group(QStringLiteral("discover.caches"), QStringLiteral("discover"),
                                 {item(QStringLiteral("/seeded"))}, Safety::revisar)});
    // A time that differs from now() shows that updatedAt is taken from the enrichment, not from
    // the clock.
    const QDateTime answeredAt = clock->now().addSecs(9);
    int notifications = 0;
    QObject::connect(store.get(), &EnrichmentStore::entriesChanged, [&] { ++notifications; });
    store->apply({
        {EnrichmentKey{QStringLiteral("url:/seeded")}, modelEnrichment("Named", Safety::seguro, answeredAt)},
        {EnrichmentKey{QStringLiteral("url:/fresh")}, modelEnrichment("Fresh", Safety::seguro, answeredAt)},
    });
    // One apply of two answers gives two notifications.
    EXPECT_EQ(notifications, 2);

    const auto seeded = *store->enrichment(EnrichmentKey{QStringLiteral("url:/seeded")});
    // The seeded revisar survives a model answer of seguro, while every other field takes the
    // model's value.
    EXPECT_EQ(seeded.safety, Safety::revisar);
    EXPECT_EQ(seeded.friendlyName, QStringLiteral("Named"));
    EXPECT_EQ(seeded.reason, QStringLiteral("Model reason"));
    EXPECT_EQ(seeded.kind, QStringLiteral("cache"));
    EXPECT_EQ(seeded.source, EnrichmentSource::model);
    EXPECT_EQ(seeded.modelVersion, QStringLiteral("afm-2026-06-i18n"));
    EXPECT_EQ(seeded.updatedAt, answeredAt);
    EXPECT_EQ(store->enrichment(EnrichmentKey{QStringLiteral("url:/fresh")})->safety, Safety::seguro);

    store->apply(
        {{EnrichmentKey{QStringLiteral("url:/fresh")}, modelEnrichment("Again", Safety::revisar, answeredAt)}});
    EXPECT_EQ(store->enrichment(EnrichmentKey{QStringLiteral("url:/fresh")})->safety, Safety::seguro)
        << "an earlier model answer's safety stays too";
}

TEST_F(EnrichmentStoreTest, WritesOnceAfterTheLastOfABurst)
{
    // Five rounds of apply and schedule, 100 ms apart. Each schedule replaces the pending timer,
    // so after the loop the single save is due 800 ms after the fifth call, 100 ms of which have
    // already passed.
    for (int i = 0; i < 5; ++i) {
        store->apply({{EnrichmentKey{QStringLiteral("url:/%1").arg(i)},
                       modelEnrichment(QStringLiteral("N%1").arg(i), Safety::seguro, clock->now())}});
        store->schedulePersist();
        clock->advance(100ms);
    }
    EXPECT_EQ(clock->pendingTimers(), 1) << "earlier saves are superseded";
    clock->advance(699ms);  // 0.799 s after the fifth call
    store->waitForPendingWrites();
    EXPECT_FALSE(QFile::exists(path));

    // The last millisecond reaches the 800 ms debounce and fires the one write.
    clock->advance(1ms);
    store->waitForPendingWrites();
    const auto written = EnrichmentCacheFile::decode(readFile(path));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->entries.size(), 5u) << "the map as at the fifth call";
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(EnrichmentStoreTest, TheSnapshotIsTakenWhenTheSaveIsScheduled)
{
    store->apply({{EnrichmentKey{QStringLiteral("url:/a")}, modelEnrichment("A", Safety::seguro, clock->now())}});
    store->schedulePersist();
    // This is applied after scheduling and is missing from the file, so the snapshot is taken at
    // schedulePersist, not when the timer fires.
    store->apply({{EnrichmentKey{QStringLiteral("url:/b")}, modelEnrichment("B", Safety::seguro, clock->now())}});
    clock->advance(800ms);
    store->waitForPendingWrites();
    const auto written = EnrichmentCacheFile::decode(readFile(path));
    ASSERT_TRUE(written);
    ASSERT_EQ(written->entries.size(), 1u);
    EXPECT_EQ(written->entries[0].key, QStringLiteral("url:/a"));
}

TEST_F(EnrichmentStoreTest, ClearDropsThePendingSaveAndRemovesTheFile)
{
    // A file already on disk shows that clear removes it, besides dropping the pending save.
    writeFile(path, R"({"schemaVersion":2,"localeIdentifier":"en","entries":[]})");
    store->apply({{EnrichmentKey{QStringLiteral("url:/a")}, modelEnrichment("A", Safety::seguro, clock->now())}});
    store->schedulePersist();
    // 400 ms is half the debounce, so the save is still pending when clear runs.
    clock->advance(400ms);
    store->clear();
    EXPECT_TRUE(store->entries().empty());
    // Well past the original due time, the dropped save still never writes.
    clock->advance(2s);
    store->waitForPendingWrites();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(EnrichmentStoreTest, AClearAfterAWriteHasStartedWins)
{
    store->apply({{EnrichmentKey{QStringLiteral("url:/a")}, modelEnrichment("A", Safety::seguro, clock->now())}});
    store->schedulePersist();
    clock->advance(800ms);  // the write is handed to the writer
    // Even though the write was already handed off, no file remains afterwards and a reload finds
    // nothing.
    store->clear();
    store->waitForPendingWrites();
    EXPECT_FALSE(QFile::exists(path));

    store->load();
    EXPECT_TRUE(store->entries().empty());
}

TEST_F(EnrichmentStoreTest, ASavePendingWhenTheStoreGoesAwayIsWritten)
{
    store->apply({{EnrichmentKey{QStringLiteral("url:/a")}, modelEnrichment("A", Safety::seguro, clock->now())}});
    store->schedulePersist();
    // Destroying the store writes the pending save without the clock ever reaching the debounce,
    // so the file can be read right after reset.
    store.reset();
    const auto written = EnrichmentCacheFile::decode(readFile(path));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->entries.size(), 1u);
}

TEST_F(EnrichmentStoreTest, RoundTripsThroughTheFile)
{
    store->seedHeuristics({group(QStringLiteral("discover.caches"), QStringLiteral("discover"),
                                 {item(QStringLiteral("/h/seeded"))}, Safety::revisar)});
    // A time with a millisecond part checks that sub-second precision survives the file.
    const QDateTime fractional = QDateTime::fromMSecsSinceEpoch(1'767'225'600'250LL, Qt::UTC);
    store->apply(
        {{EnrichmentKey{QStringLiteral("url:/h/model")}, modelEnrichment("Model", Safety::seguro, fractional)}});
    const EnrichmentEntries before = store->entries();
    store->schedulePersist();
    clock->advance(800ms);
    store->waitForPendingWrites();

    auto reloaded = makeStore();
    int notifications = 0;
    QObject::connect(reloaded.get(), &EnrichmentStore::entriesChanged, [&] { ++notifications; });
    reloaded->load();
    // The whole file is loaded with a single entriesChanged.
    EXPECT_EQ(notifications, 1);
    ASSERT_EQ(reloaded->entries().size(), before.size());
    for (const auto& [key, expected] : before) {
        SCOPED_TRACE(key.rawValue.toStdString());
        const auto loaded = reloaded->enrichment(key);
        ASSERT_TRUE(loaded);
        // The comparison goes through EnrichmentJson, so every field, including source and model
        // version, must match.
        EXPECT_EQ(EnrichmentJson::toJson(*loaded), EnrichmentJson::toJson(expected));
    }
}

TEST_F(EnrichmentStoreTest, EncodesTheDocumentedFileShape)
{
    const EnrichmentEntries entries = {
        {EnrichmentKey{QStringLiteral("url:/a")},
         Enrichment{QStringLiteral("A"), Safety::revisar, QStringLiteral("R"), std::nullopt,
                    EnrichmentSource::heuristic, std::nullopt, QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC)}},
    };
    const auto bytes = EnrichmentStore::encodeSnapshot(entries);
    ASSERT_TRUE(bytes);
    // The expected bytes put the header keys first and leave out the absent kind and modelVersion.
    // updatedAt counts seconds from the instant the loader reads as 0 (checked after the cases
    // below), so one day later gives 86400.
    EXPECT_EQ(*bytes, QByteArray(R"({"schemaVersion":2,"localeIdentifier":"en","entries":[{"key":"url:/a",)"
                                 R"("enrichment":{"friendlyName":"A","safety":"revisar","reason":"R",)"
                                 R"("source":"heuristic","updatedAt":86400}}]})"));
}

TEST_F(EnrichmentStoreTest, LoadKeepsOnlyWhatThisLocalizationAndModelVersionAccept)
{
    const std::string heuristic =
        R"({"key":"url:/h","enrichment":{"friendlyName":"H","safety":"seguro","reason":"r","source":"heuristic","updatedAt":0}})";
    const std::string current =
        R"({"key":"url:/m","enrichment":{"friendlyName":"M","safety":"seguro","reason":"r","source":"model","modelVersion":"afm-2026-06-i18n","updatedAt":1.5}})";
    const std::string older =
        R"({"key":"url:/o","enrichment":{"friendlyName":"O","safety":"seguro","reason":"r","source":"model","modelVersion":"afm-2025-01","updatedAt":1}})";
    const std::string unversioned =
        R"({"key":"url:/u","enrichment":{"friendlyName":"U","safety":"seguro","reason":"r","source":"model","updatedAt":1}})";
    const std::string laterH =
        R"({"key":"url:/h","enrichment":{"friendlyName":"H2","safety":"risco","reason":"r","source":"heuristic","updatedAt":2}})";
    const std::string first =
        R"({"key":"url:/a","enrichment":{"friendlyName":"A","safety":"seguro","reason":"r","source":"heuristic","updatedAt":0}})";
    const std::string last =
        R"({"key":"url:/z","enrichment":{"friendlyName":"Z","safety":"revisar","reason":"q","source":"heuristic","updatedAt":3}})";
    const std::string badSafety =
        R"({"key":"url:/b","enrichment":{"friendlyName":"B","safety":"Seguro","reason":"r","source":"heuristic","updatedAt":0}})";
    // Builds file text from a header fragment that ends in a comma and a comma-joined list of
    // entry objects.
    auto file = [](const std::string& head, const std::string& entries) {
        return QByteArray::fromStdString("{" + head + R"("entries":[)" + entries + "]}");
    };
    struct Case {
        const char* label;
        QByteArray content;
        std::vector<const char*> names;  // friendly names loaded, by key order
    };
    // Names are listed in key order, as entries() iterates. Any header fault, a bad safety word,
    // missing entries or text that is not JSON empties the store. A missing or different model
    // version drops only that entry. A repeated key keeps its later entry.
    const Case cases[] = {
        {"accepted", file(R"("schemaVersion":2,"localeIdentifier":"en",)", heuristic + "," + current), {"H", "M"}},
        {"other model versions dropped one by one",
         file(R"("schemaVersion":2,"localeIdentifier":"en",)", older + "," + heuristic + "," + unversioned),
         {"H"}},
        {"a later entry with the same key wins",
         file(R"("schemaVersion":2,"localeIdentifier":"en",)", heuristic + "," + laterH),
         {"H2"}},
        {"entries out of key order, the later of a key winning",
         file(R"("schemaVersion":2,"localeIdentifier":"en",)",
              last + "," + heuristic + "," + current + "," + first + "," + laterH),
         {"A", "H2", "M", "Z"}},
        {"schema version 1", file(R"("schemaVersion":1,"localeIdentifier":"en",)", heuristic), {}},
        {"schema version as text", file(R"("schemaVersion":"2","localeIdentifier":"en",)", heuristic), {}},
        {"no localization", file(R"("schemaVersion":2,)", heuristic), {}},
        {"another localization", file(R"("schemaVersion":2,"localeIdentifier":"pt-BR",)", heuristic), {}},
        {"a bad safety word anywhere",
         file(R"("schemaVersion":2,"localeIdentifier":"en",)", heuristic + "," + badSafety),
         {}},
        {"no entries", R"({"schemaVersion":2,"localeIdentifier":"en"})", {}},
        {"not JSON", "schemaVersion=2", {}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a held entry, so an empty result proves that load replaced the map
        // rather than keeping old entries.
        store->setEntries({{EnrichmentKey{QStringLiteral("url:/held")}, modelEnrichment("Held", Safety::seguro, {})}});
        writeFile(path, c.content);
        store->load();
        std::vector<QString> names;
        for (const auto& [key, enrichment] : store->entries()) names.push_back(enrichment.friendlyName);
        std::vector<QString> expected;
        for (const char* name : c.names) expected.push_back(QString::fromUtf8(name));
        EXPECT_EQ(names, expected);
    }

    // A heuristic entry with updatedAt 0 loads as the instant the encoder counts from.
    writeFile(path, file(R"("schemaVersion":2,"localeIdentifier":"en",)", heuristic));
    store->load();
    EXPECT_EQ(store->enrichment(EnrichmentKey{QStringLiteral("url:/h")})->updatedAt,
              QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));

    QFile::remove(path);
    store->load();
    EXPECT_TRUE(store->entries().empty()) << "a missing file loads as empty";
}

TEST_F(EnrichmentStoreTest, AFileWrittenInOneLanguageIsNotReadInAnother)
{
    store->apply({{EnrichmentKey{QStringLiteral("url:/a")}, modelEnrichment("A", Safety::seguro, clock->now())}});
    store->schedulePersist();
    clock->advance(800ms);
    store->waitForPendingWrites();

    // Setting LANGUAGE to pt_BR changes the current localization identifier to pt-BR, so the file
    // written under en is refused whole.
    test::ScopedEnvironment environment;
    environment.set("LANGUAGE", "pt_BR");
    ASSERT_EQ(Localization::currentLocalizationIdentifier(), QStringLiteral("pt-BR"));
    store->load();
    EXPECT_TRUE(store->entries().empty());
}

TEST_F(EnrichmentStoreTest, AFifoInPlaceOfTheCacheFileLoadsNothingAndBlocksNothing)
{
    QDir().mkpath(dir.path() + QStringLiteral("/Vessa"));
    // Opening a FIFO for reading blocks until a writer opens it. The test finishing with an empty
    // store shows that load neither waits on it nor takes anything from it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    store->load();
    EXPECT_TRUE(store->entries().empty());
}

// The entries a save of round writes; the file read back tells the round by its one name.
void persistRound(EnrichmentStore& store, ManualClock& clock, int round)
{
    // setEntries replaces the whole map, so the file holds a single entry, url:/a, named after the
    // round.
    store.setEntries({{EnrichmentKey{QStringLiteral("url:/a")},
                       modelEnrichment(QStringLiteral("Round %1").arg(round), Safety::seguro, clock.now())}});
    store.schedulePersist();
    // Advancing by exactly the default debounce fires the save.
    clock.advance(EnrichmentStore::defaultDebounce);
    store.waitForPendingWrites();
}

std::optional<QString> storedName(const QString& path)
{
    // Reads the file without a store, for the default model version. An empty result means the
    // file is absent or was refused.
    const auto entries = EnrichmentStore::readEntries(path, EnrichmentStore::defaultModelVersion());
    if (entries.empty()) return std::nullopt;
    return entries.begin()->second.friendlyName;
}

TEST_F(EnrichmentStoreTest, AFullDiskKeepsTheFileByteForByte)
{
    const QString folder = dir.path() + QStringLiteral("/Vessa");
    QDir().mkpath(folder);
    // The child reports a code instead of using EXPECT, and only this int comes back to the test.
    enum : int { passed = 0, firstSaveFailed, notFilled, fileChanged, leftoverStayed, entriesLost };
    const auto outcome = test::onSmallDisk(folder, [&] {
        // A store of the child's own: its writer thread is made after the fork.
        EnrichmentStore own(path, EnrichmentStore::defaultModelVersion(), EnrichmentStore::defaultDebounce, clock,
                            clock);
        persistRound(own, *clock, 1);
        if (storedName(path) != QStringLiteral("Round 1")) return int(firstSaveFailed);
        const QByteArray before = readFile(path);
        // fillUp takes up the remaining space so that the second save cannot complete.
        if (!test::fillUp(folder)) return int(notFilled);
        persistRound(own, *clock, 2);
        // A failed save must leave the earlier file byte for byte and no extra file beside it, and
        // the entry must stay in memory.
        if (readFile(path) != before) return int(fileChanged);
        if (!test::holdsOnly(folder, {QStringLiteral("enrichment-cache.json"), QStringLiteral("filler")}))
            return int(leftoverStayed);
        if (own.entries().size() != 1) return int(entriesLost);
        return int(passed);
    });
    // onSmallDisk gives no value when it cannot mount, and the test is then skipped.
    if (!outcome) GTEST_SKIP() << "mounting a small file system needs privileges this run lacks";
    EXPECT_EQ(*outcome, passed);
}

TEST_F(EnrichmentStoreTest, ASaveReplacesALinkAtTheFileAndLeavesItsTargetAlone)
{
    QTemporaryDir elsewhere;
    // The check runs both with a target and without one. Either way the save replaces the link
    // with a regular file, never writes through it, and never creates the target.
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "link to a file" : "link to nothing");
        const QString target = elsewhere.path() + (targetExists ? "/kept" : "/absent");
        if (targetExists) writeFile(target, "precious");
        // symlink fails if the path already exists, so the previous round's file is removed first.
        QFile::remove(path);
        QDir().mkpath(dir.path() + QStringLiteral("/Vessa"));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        persistRound(*store, *clock, 3);
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(storedName(path), QStringLiteral("Round 3"));
        EXPECT_EQ(readFile(target), targetExists ? QByteArray("precious") : QByteArray());
        EXPECT_EQ(QFileInfo::exists(target), targetExists);
    }
}

// 63 MiB of "[" used to take tens of seconds and gigabytes to refuse.
TEST_F(EnrichmentStoreTest, ADeeplyNestedFileLoadsNothing)
{
    // Deep nesting at the top level and inside entries must each be refused without filling the
    // store.
    for (const QByteArray& content : {QByteArray(63 * 1024 * 1024, '['),
                                      R"({"schemaVersion":2,"entries":)" + QByteArray(100 * 1024, '[')}) {
        writeFile(path, content);
        store->load();
        EXPECT_TRUE(store->entries().empty());
    }
}

// A key longer than any path, or a name or reason of more than a few KiB, is damage: the file
// that holds one is refused whole as it is read (one of half a gigabyte used to peak at over
// three times its size), so a save leaves such an entry out and the rest reads back.
TEST_F(EnrichmentStoreTest, AnEntryWithATextPastItsLengthIsLeftOutOfASave)
{
    const QDateTime at = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // One slash and PATH_MAX - 2 letters give PATH_MAX - 1 characters, the longest path that still
    // fits with its terminating null. This key is kept, while the one with 70 more letters is left
    // out.
    const QString longestPath = "/" + QString(PATH_MAX - 2, QLatin1Char('p'));
    // 4,097 characters is one more than the 4,096-character name that is kept below.
    Enrichment longName = modelEnrichment(QString(4097, QLatin1Char('n')), Safety::seguro, at);
    Enrichment longReason = modelEnrichment("R", Safety::seguro, at);
    longReason.reason = QString(4097, QLatin1Char('r'));
    Enrichment longKind = modelEnrichment("K", Safety::seguro, at);
    longKind.kind = QString(2100, QChar(0x00e9));  // two bytes each: 4,200
    const std::vector<std::pair<QString, Enrichment>> kept = {
        {"url:/a", modelEnrichment("A", Safety::seguro, at)},
        {"url:" + longestPath, modelEnrichment(QString(4096, QLatin1Char('n')), Safety::seguro, at)},
    };
    const std::vector<std::pair<QString, Enrichment>> leftOut = {
        {"url:/b", longName},
        {"url:/c", longReason},
        {"url:/d", longKind},
        {"url:" + longestPath + QString(70, QLatin1Char('p')), modelEnrichment("P", Safety::seguro, at)},
    };
    // The answers are applied one at a time. The oversized ones are dropped only when the save is
    // encoded.
    for (const auto& [key, enrichment] : kept) store->apply({{EnrichmentKey{key}, enrichment}});
    for (const auto& [key, enrichment] : leftOut) store->apply({{EnrichmentKey{key}, enrichment}});
    store->schedulePersist();
    clock->advance(800ms);
    store->waitForPendingWrites();
    auto reloaded = makeStore();
    reloaded->load();
    // Only the two kept entries read back, so the save still wrote a readable file rather than
    // failing whole.
    EXPECT_EQ(reloaded->entries().size(), kept.size());
    for (const auto& [key, enrichment] : kept) EXPECT_TRUE(reloaded->enrichment(EnrichmentKey{key})) << key.size();

    // Any one of them in a file makes the whole file count as damaged.
    for (const auto& [key, enrichment] : leftOut) {
        SCOPED_TRACE(key.size());
        // The file is built directly with nlohmann, bypassing the store's encoder, so the
        // decoder's own refusal of each oversized entry is what gets tested.
        nlohmann::ordered_json file = {{"schemaVersion", 2}, {"localeIdentifier", "en"}};
        file["entries"].push_back({{"key", key.toStdString()}, {"enrichment", EnrichmentJson::toJson(enrichment)}});
        writeFile(path, QByteArray::fromStdString(file.dump()));
        EXPECT_FALSE(EnrichmentCacheFile::decode(readFile(path)));
    }
}

TEST(EnrichmentStoreDefaults, LivesInTheApplicationFolderWithTheCurrentModelVersion)
{
    // A default-built store uses the default model version that modelEnrichment supplies, and an
    // 800 ms debounce that matches the time advances used in the tests above.
    EnrichmentStore store;
    EXPECT_TRUE(store.fileURL().endsWith(QStringLiteral("/Vessa/enrichment-cache.json")));
    EXPECT_EQ(store.modelVersion(), QStringLiteral("afm-2026-06-i18n"));
    EXPECT_EQ(store.debounce(), 800ms);
    EXPECT_TRUE(store.entries().empty());
}

}  // namespace
}  // namespace vessa

