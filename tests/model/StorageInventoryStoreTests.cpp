/*
 * Tests the store that turns a storage inventory snapshot into compact JSON and back. The encode
 * test checks exact bytes and key order. The decode tests accept only a complete version-1
 * document and reject a file with any one fault as a whole. Save and load go through a path,
 * making missing folders and replacing the file whole. The helpers build whole-second UTC dates
 * and buckets whose title key and icon follow from the id. The last two tests cover bucket colour
 * by id and field-by-field dashboard equality.
 */
#include "model/StorageInventoryStore.h"

#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vessa;

namespace {

// The milliseconds default to zero, so a date built here equals one read back from a file, which
// holds whole seconds only.
QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

StorageCategoryBucket bucket(const QString& id, qint64 bytes, std::vector<QString> paths,
                             std::optional<std::vector<QString>> categories)
{
    // The title key and icon are built from the id. For "documents" they are
    // "home.storage.bucket.documents" and "icon.documents", as the expected JSON below spells out.
    return {id, "home.storage.bucket." + id, "icon." + id, bytes, std::move(paths), std::move(categories)};
}

StorageInventorySnapshot typicalSnapshot()
{
    // The four buckets cover every shape of the category list: one entry, absent, present but
    // empty. The last bucket also has no paths at all.
    return {utc(2026, 5, 4, 9, 30, 0),
            500'000'000'000,
            {bucket("applications", 12, {"/home/u/Applications", "/Applications"}, std::vector<QString>{"apps"}),
             bucket("media", 7'000'000'000, {"/home/u/Pictures", "/home/u/Movies"}, std::nullopt),
             bucket("library", 0, {"/home/u/Library"}, std::vector<QString>{}), bucket("system", 3, {}, std::nullopt)}};
}

}  // namespace

TEST(StorageInventoryStore, WritesCompactOrderedKeysAndOmitsAbsentLists)
{
    const StorageInventorySnapshot snapshot{
        utc(2026, 5, 4, 9, 30, 0, 750),
        42,
        {bucket("documents", 5, {"/h/Documents"}, std::vector<QString>{"downloads"}),
         bucket("system", 37, {}, std::nullopt)}};
    // The 750 ms of the date are dropped and the date is written with a Z. Each slash in a path
    // appears escaped. The bucket with no category list omits that key, while its empty paths are
    // still written as [].
    const QByteArray expected =
        R"({"schemaVersion":1,"capturedAt":"2026-05-04T09:30:00Z","volumeUsedBytes":42,"buckets":[)"
        R"({"id":"documents","titleKey":"home.storage.bucket.documents","icon":"icon.documents","bytes":5,)"
        R"("paths":["\/h\/Documents"],"cleanupCategoryIDs":["downloads"]},)"
        R"({"id":"system","titleKey":"home.storage.bucket.system","icon":"icon.system","bytes":37,"paths":[]}]})";
    EXPECT_EQ(StorageInventoryStore::encode(snapshot), expected);

    // A date that cannot be written makes no file content.
    StorageInventorySnapshot undated = snapshot;
    undated.capturedAt = QDateTime();
    EXPECT_FALSE(StorageInventoryStore::encode(undated).has_value());
}

TEST(StorageInventoryStore, RoundTripsToTheWholeSecond)
{
    StorageInventorySnapshot withFraction = typicalSnapshot();
    // 999 ms must be cut, not rounded up: the expected load below is 09:30:00 exactly.
    withFraction.capturedAt = utc(2026, 5, 4, 9, 30, 0, 999);
    const StorageInventorySnapshot noBuckets{utc(2025, 12, 31, 23, 59, 59), 0, {}};
    // The -1 used bytes round-trip here at the top level. A negative bucket size is among the
    // rejected files further down.
    const StorageInventorySnapshot oddText{
        utc(2026, 1, 1, 0, 0, 0),
        -1,
        {bucket("café \"quoted\" \\ back", 9, {"/home/ü/Música", "/a/b c/\u00e9"}, std::vector<QString>{"x"})}};
    struct Case {
        const char* name;
        StorageInventorySnapshot saved;
        StorageInventorySnapshot loaded;
    };
    StorageInventorySnapshot withoutFraction = withFraction;
    withoutFraction.capturedAt = utc(2026, 5, 4, 9, 30, 0);
    const Case cases[] = {
        {"typical", typicalSnapshot(), typicalSnapshot()},
        {"fraction dropped", withFraction, withoutFraction},
        {"no buckets", noBuckets, noBuckets},
        {"non-ASCII and escapes", oddText, oddText},
    };
    test::TempHome dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store object is used for each case, so load reads what save wrote to disk, each
        // case overwriting the last.
        StorageInventoryStore store(dir.at("Vessa/storage-inventory.json"));
        store.save(c.saved);
        const auto loaded = store.load();
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(*loaded, c.loaded);
    }
}

TEST(StorageInventoryStore, ReadsOptionalListsAndToleratesWhatItDoesNotKnow)
{
    const QByteArray head =
        R"({"schemaVersion":1,"capturedAt":"2026-05-04T09:30:00Z","volumeUsedBytes":10,"buckets":[)";
    // The bucket object is left open; each tail closes it, the array and the outer object.
    const QByteArray bucketHead = R"({"id":"media","titleKey":"t","icon":"i","bytes":4,"paths":["\/a\/b"])";
    struct Case {
        const char* name;
        QByteArray tail;
        std::optional<std::vector<QString>> categories;
    };
    // Missing and null lists both read as absent. Unknown keys, in the bucket or at the top, are
    // skipped without failing the read.
    const Case cases[] = {
        {"missing list", "}]}", std::nullopt},
        {"null list", R"(,"cleanupCategoryIDs":null}]})", std::nullopt},
        {"empty list", R"(,"cleanupCategoryIDs":[]}]})", std::vector<QString>{}},
        {"list", R"(,"cleanupCategoryIDs":["caches","nodejs"]}]})", std::vector<QString>{"caches", "nodejs"}},
        {"unknown keys", R"(,"colour":"red","extra":{"x":[1]}}],"note":true})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snapshot = StorageInventoryStore::decode(head + bucketHead + c.tail);
        ASSERT_TRUE(snapshot.has_value());
        ASSERT_EQ(snapshot->buckets.size(), 1u);
        EXPECT_EQ(snapshot->buckets[0].paths, std::vector<QString>{"/a/b"});
        EXPECT_EQ(snapshot->buckets[0].cleanupCategoryIDs, c.categories);
        EXPECT_EQ(snapshot->capturedAt, utc(2026, 5, 4, 9, 30, 0));
    }

    // An absent list is not an empty one.
    const auto absent = StorageInventoryStore::decode(head + bucketHead + "}]}");
    const auto empty = StorageInventoryStore::decode(head + bucketHead + R"(,"cleanupCategoryIDs":[]}]})");
    // A missing list decodes to nullopt and an empty one to an empty vector, so the two buckets
    // compare unequal.
    EXPECT_NE(absent->buckets[0], empty->buckets[0]);

    // Floats with no fraction are taken as integers. The 1.5 and 2.5 cases below show that any
    // fraction is refused.
    const auto wholeFloats = StorageInventoryStore::decode(
        R"({"schemaVersion":1.0,"capturedAt":"2026-05-04T09:30:00Z","volumeUsedBytes":2.0,"buckets":[)"
        R"({"id":"m","titleKey":"t","icon":"i","bytes":4.0,"paths":[]}]})");
    ASSERT_TRUE(wholeFloats.has_value());
    EXPECT_EQ(wholeFloats->volumeUsedBytes, 2);
    EXPECT_EQ(wholeFloats->buckets.at(0).bytes, 4);
}

TEST(StorageInventoryStore, RejectsForeignOrDamagedFilesWhole)
{
    const std::string good =
        R"({"id":"media","titleKey":"t","icon":"i","bytes":4,"paths":["/a"],"cleanupCategoryIDs":["x"]})";
    // The top level is built from raw JSON fragments, so each case below changes exactly one field
    // of an otherwise valid file.
    auto file = [](const std::string& version, const std::string& date, const std::string& used,
                   const std::string& buckets) {
        return R"({"schemaVersion":)" + version + R"(,"capturedAt":)" + date + R"(,"volumeUsedBytes":)" + used +
               R"(,"buckets":)" + buckets + "}";
    };
    const std::string date = R"("2026-05-04T09:30:00Z")";
    // The faults covered: a version other than 1, or one not a whole number; a date with a
    // fraction, no zone, an offset, no time, an impossible day, or a number; a used size that is a
    // string, fractional, or beyond qint64; a negative bucket size; buckets that are not an array,
    // or hold a non-object; paths missing, null, or not all strings; bytes as a string; a missing
    // id; a category list that is not a list; each top-level key missing; a top-level array;
    // truncated text; bytes that are not JSON; and empty input.
    const std::string cases[] = {
        file("2", date, "1", "[" + good + "]"),
        file("0", date, "1", "[" + good + "]"),
        file(R"("1")", date, "1", "[]"),
        file("1.5", date, "1", "[]"),
        file("1", R"("2026-05-04T09:30:00.250Z")", "1", "[]"),
        file("1", R"("2026-05-04T09:30:00")", "1", "[]"),
        file("1", R"("2026-05-04T11:30:00+02:00")", "1", "[]"),
        file("1", R"("2026-05-04")", "1", "[]"),
        file("1", R"("2026-02-30T09:30:00Z")", "1", "[]"),
        file("1", "1746351000", "1", "[]"),
        file("1", date, R"("1")", "[]"),
        file("1", date, "2.5", "[]"),
        file("1", date, "18446744073709551615", "[]"),
        file("1", date, "1", R"([{"id":"media","titleKey":"t","icon":"i","bytes":-4,"paths":[]}])"),
        file("1", date, "1", "{}"),
        file("1", date, "1", "null"),
        file("1", date, "1", "[" + good + ",7]"),
        file("1", date, "1", R"([{"id":"media","titleKey":"t","icon":"i","bytes":4}])"),
        file("1", date, "1", R"([{"id":"media","titleKey":"t","icon":"i","bytes":4,"paths":null}])"),
        file("1", date, "1", R"([{"id":"media","titleKey":"t","icon":"i","bytes":4,"paths":["/a",1]}])"),
        file("1", date, "1", R"([{"id":"media","titleKey":"t","icon":"i","bytes":"4","paths":[]}])"),
        file("1", date, "1", R"([{"titleKey":"t","icon":"i","bytes":4,"paths":[]}])"),
        file("1", date, "1",
             R"([{"id":"media","titleKey":"t","icon":"i","bytes":4,"paths":[],"cleanupCategoryIDs":"x"}])"),
        R"({"capturedAt":"2026-05-04T09:30:00Z","volumeUsedBytes":1,"buckets":[]})",
        R"({"schemaVersion":1,"volumeUsedBytes":1,"buckets":[]})",
        R"({"schemaVersion":1,"capturedAt":"2026-05-04T09:30:00Z","buckets":[]})",
        R"({"schemaVersion":1,"capturedAt":"2026-05-04T09:30:00Z","volumeUsedBytes":1})",
        R"([])",
        R"({"schemaVersion":1,"capturedAt":"2026-05-04T09:30:00Z","volumeUsedBytes":1,"buckets":[])",
        "\xff\xfe{}",
        "",
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(StorageInventoryStore::decode(QByteArray::fromStdString(body)).has_value());
    }
    // The valid form of the same shapes loads, so the rejections above are about the one fault each.
    EXPECT_TRUE(StorageInventoryStore::decode(QByteArray::fromStdString(file("1", date, "1", "[" + good + "]"))));
}

TEST(StorageInventoryStore, LoadsNothingFromAMissingOrUnreadableFile)
{
    test::TempHome dir;
    // A missing file, a folder at the path, and a truncated file each load as nothing, never as a
    // partial snapshot.
    EXPECT_FALSE(StorageInventoryStore(dir.at("nothing-here.json")).load().has_value());
    EXPECT_FALSE(StorageInventoryStore(dir.makeFolder("a-folder")).load().has_value());
    EXPECT_FALSE(StorageInventoryStore(dir.makeFile("damaged.json", QByteArray("{\"schemaVersion\":1,"))).load());
}

TEST(StorageInventoryStore, SaveCreatesMissingFoldersAndReplacesTheFileWhole)
{
    test::TempHome dir;
    // None of the three folders exists yet; the first save must make them all.
    const QString path = dir.at("data/deeper/Vessa/storage-inventory.json");
    StorageInventoryStore store(path);
    store.save(typicalSnapshot());
    EXPECT_TRUE(QFileInfo(path).isFile());

    const StorageInventorySnapshot smaller{utc(2026, 6, 1, 0, 0, 0), 1, {}};
    store.save(smaller);
    // The file holds exactly the encoded bytes of the smaller snapshot, with nothing left over
    // from the longer one before it.
    EXPECT_EQ(test::fileContents(path), StorageInventoryStore::encode(smaller));
    EXPECT_EQ(store.load(), smaller);

    // A snapshot that cannot be encoded leaves the previous file in place.
    store.save(StorageInventorySnapshot{QDateTime(), 9, {}});
    EXPECT_EQ(store.load(), smaller);
}

TEST(StorageInventoryStore, ConcurrentSavesLeaveOneCompleteSnapshot)
{
    test::TempHome dir;
    StorageInventoryStore store(dir.at("Vessa/storage-inventory.json"));
    std::vector<StorageInventorySnapshot> snapshots;
    for (int i = 0; i < 8; ++i) {
        StorageInventorySnapshot snapshot = typicalSnapshot();
        snapshot.volumeUsedBytes = i;
        snapshots.push_back(snapshot);
    }
    {
        // Each thread gets its own copy of a snapshot, and the jthreads join when the block ends,
        // so every save has finished before the load. The loaded value must equal one whole
        // snapshot, showing that writes never interleave.
        std::vector<std::jthread> savers;
        for (const auto& snapshot : snapshots) savers.emplace_back([&store, snapshot] { store.save(snapshot); });
    }
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_NE(std::find(snapshots.begin(), snapshots.end(), *loaded), snapshots.end());
}

TEST(StorageInventoryRecords, BucketColourDependsOnIdAlone)
{
    struct Case {
        const char* id;
        NamedColor color;
    };
    // Only the five exact lowercase ids get their own colour. "System", the empty id and any
    // unknown id all fall back to muted.
    const Case cases[] = {
        {"applications", NamedColor::VessaAccentPurple},
        {"documents", NamedColor::VessaAccentCyan},
        {"media", NamedColor::VessaAccentPink},
        {"library", NamedColor::VessaAccentGreen},
        {"system", NamedColor::VessaSlate},
        {"System", NamedColor::VessaMuted},
        {"", NamedColor::VessaMuted},
        {"downloads", NamedColor::VessaMuted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(bucket(c.id, 0, {}, std::nullopt).accentColor(), c.color);
    }
}

TEST(StorageInventoryRecords, DashboardEqualityCoversBucketsTotalsAndInsights)
{
    // The dashboard starts with no insights; nullptr and a set pointer must compare unequal.
    const StorageDashboard base{typicalSnapshot().buckets, 100, nullptr};
    StorageDashboard withInsights = base;
    withInsights.cleanupInsights = std::make_shared<const ConsultantBreakdown>(ConsultantBreakdown{{}, 100, 0, 100});
    StorageDashboard otherInsights = withInsights;
    otherInsights.cleanupInsights = std::make_shared<const ConsultantBreakdown>(ConsultantBreakdown{{}, 99, 0, 100});
    // Insights built apart but equal are equal.
    StorageDashboard sameInsights = withInsights;
    // This is a separate allocation with equal contents, so equality must compare the pointed-to
    // breakdowns, not the pointers.
    sameInsights.cleanupInsights = std::make_shared<const ConsultantBreakdown>(*withInsights.cleanupInsights);
    StorageDashboard reordered = base;
    // Swapping the first two buckets makes the dashboard unequal, so bucket order counts in the
    // comparison.
    std::swap(reordered.buckets[0], reordered.buckets[1]);
    StorageDashboard otherTotal = base;
    otherTotal.totalUsedBytes = 101;

    EXPECT_EQ(base, StorageDashboard(base));
    EXPECT_NE(base, withInsights);
    EXPECT_NE(withInsights, otherInsights);
    EXPECT_EQ(withInsights, sameInsights);
    EXPECT_NE(base, reordered);
    EXPECT_NE(base, otherTotal);
}
