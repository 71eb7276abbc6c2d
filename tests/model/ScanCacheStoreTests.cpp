/*
 * Tests ScanCacheStore, which saves a scan snapshot as a JSON file and loads it back, and the
 * ScanCacheFile encoding underneath it. The helpers build snapshots, and restored gives the lossy
 * form a round trip returns, so most tests save, load and compare against it. Other tests edit the
 * encoded JSON through nlohmann::ordered_json. These show which damage refuses the whole file,
 * which variations still read, and that a save leaves out values the reader would refuse. Further
 * tests cover locale matching, save ordering, concurrent saves, size caps, hard-linked files and
 * the date format.
 */
#include "model/Localization.h"
#include "model/ScanCacheStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace vessa;
using Json = nlohmann::ordered_json;

// gtest picks this up to print QString values as quoted text in failure messages.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

ScannableItem item(const QString& path, qint64 size, const QString& key, std::optional<QString> label = std::nullopt)
{
    // The id and url are both the path, the name is the path's last component, the directory flag
    // is set, and the item has a single enrichment key.
    return {path, path.section(QLatin1Char('/'), -1), path, size, true, {key}, std::move(label), {}};
}

CleanupGroup group(const QString& id, CleanupSection section, const QString& provider, RelevancePolicy policy,
                   Safety safety, std::vector<ScannableItem> items)
{
    // Title and reason are built from the id so every group's texts differ; icon and subtitle are
    // the same for all groups.
    CleanupGroup g;
    g.id = id;
    g.title = "Title of " + id;
    g.icon = "folder";
    g.section = std::move(section);
    g.providerID = {provider};
    g.relevancePolicy = policy;
    g.subtitle = "2 items";
    g.items = std::move(items);
    g.baselineSafety = safety;
    g.baselineReason = "Reason of " + id;
    return g;
}

ScanCacheSnapshot typicalSnapshot()
{
    ScanCacheSnapshot s;
    // The 535 ms here and the 999 ms on the fingerprint time test that a save keeps only whole
    // seconds.
    s.scanDate = utc(2026, 3, 14, 15, 9, 26, 535);
    s.foundTotalBytes = 9'000'000'000;
    // Covers a path with a space and a non-ASCII name, a display label, and a provider id that no
    // probe uses.
    s.groups = {
        group("xcode.derivedData", CleanupSection::development(), "fixed", RelevancePolicy::alwaysRelevant,
              Safety::seguro,
              {item("/home/u/Library/Developer/Xcode/DerivedData/App-abc", 5'000'000'000,
                    "url:/home/u/Library/Developer/Xcode/DerivedData/App-abc"),
               item("/home/u/odd name/ç", 12, "url:/home/u/odd name/ç", QString("Labelled"))}),
        group("discover.caches", CleanupSection::caches(), "a-provider-no-probe-uses", RelevancePolicy::standard,
              Safety::revisar, {item("/home/u/Library/Caches/com.x.y", 4'000'000'000, "bundle:com.x.y")}),
    };
    s.lastCleanupDate = utc(2026, 3, 13, 8, 0, 0);
    s.lastCleanupFreedBytes = 123;
    s.probeFingerprints = {{"cache.npm", ProbeFingerprint{{{"/home/u/.npm", utc(2026, 1, 2, 3, 4, 5, 999)}}}},
                           {"xcode.derivedData", ProbeFingerprint{}}};
    return s;
}

// What a save followed by a read gives back: whole seconds, sections titled by their id,
// names from paths, no display labels, policies by their exact word.
ScanCacheSnapshot restored(ScanCacheSnapshot s)
{
    // toSecsSinceEpoch drops the milliseconds, so a scan time ending in 26.535 seconds comes back
    // ending in 26 seconds.
    const auto whole = [](const QDateTime& d) { return QDateTime::fromSecsSinceEpoch(d.toSecsSinceEpoch(), Qt::UTC); };
    s.scanDate = whole(s.scanDate);
    if (s.lastCleanupDate) s.lastCleanupDate = whole(*s.lastCleanupDate);
    for (auto& [id, fingerprint] : s.probeFingerprints) {
        for (auto& [path, date] : fingerprint.pathMtimes) date = whole(date);
    }
    for (auto& g : s.groups) {
        // The file stores only a section's id and sort index, so the title comes back as the id.
        g.section.title = g.section.id;
        for (auto& i : g.items) {
            // Names are derived again from the path, and display labels are not stored.
            i.name = i.url.section(QLatin1Char('/'), -1);
            i.displayLabel.reset();
        }
    }
    return s;
}

// An absolute path of that many bytes.
std::string longPath(qsizetype bytes)
{
    // A slash plus bytes - 1 letters gives exactly that many bytes; for example, longPath(4) is
    // "/ppp".
    return "/" + std::string(std::size_t(bytes - 1), 'p');
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written; the file closes when it goes out
    // of scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class ScanCacheStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Each test gets a fresh temporary directory whose cache subfolder does not exist yet: a save
    // must create it, while tests that write bytes by hand call mkpath first.
    QString path() const { return dir.path() + "/Vessa/scan-cache.json"; }
};

}  // namespace

TEST_F(ScanCacheStoreTest, RoundTripsWhatTheListNeeds)
{
    ScanCacheStore store(path());
    const auto snapshot = typicalSnapshot();
    store.save(snapshot);
    const auto read = store.load();
    ASSERT_TRUE(read);
    // The load equals the lossy form restored gives, not the original snapshot.
    EXPECT_EQ(*read, restored(snapshot));

    // A restored section is not the one a probe builds, and the unknown provider survives.
    EXPECT_NE(read->groups[0].section, CleanupSection::development());
    EXPECT_EQ(read->groups[1].providerID.rawValue, "a-provider-no-probe-uses");
    EXPECT_EQ(read->groups[0].items[1].name, QString("ç"));
    EXPECT_FALSE(read->groups[0].items[1].displayLabel);
    EXPECT_EQ(read->scanDate, utc(2026, 3, 14, 15, 9, 26));

    // An item whose key ends with its path holds one block of characters for the three.
    for (const auto& group : read->groups) {
        for (const auto& item : group.items) {
            SCOPED_TRACE(item.url.toStdString());
            const QString& key = item.enrichmentKey.rawValue;
            if (!key.endsWith(item.url)) continue;
            // Pointer equality shows the three strings share one buffer: url is the tail of the
            // key, id starts at the same data as url, and name is the tail of url.
            EXPECT_EQ(item.url.constData(), key.constData() + key.size() - item.url.size());
            EXPECT_EQ(item.id.constData(), item.url.constData());
            EXPECT_EQ(item.name.constData(), item.url.constData() + item.url.size() - item.name.size());
        }
    }
}

TEST_F(ScanCacheStoreTest, WritesCompactOrderedKeysWithEscapedSlashes)
{
    ScanCacheSnapshot s;
    s.scanDate = utc(2026, 1, 31, 9, 5, 0, 900);
    s.foundTotalBytes = 7;
    // A section built directly, with sort index 2, rather than one of the named sections.
    s.groups = {group("g", CleanupSection{"caches", "Caches", 2}, "cache", RelevancePolicy::standard, Safety::risco,
                      {item("/h/a", 7, "bundle:a")})};
    s.probeFingerprints = {{"p", ProbeFingerprint{}}};
    // Exact bytes fix the key order, compact output, slashes escaped as '\/', whole-second UTC
    // ending in Z with the 900 ms dropped, schema version 1 and locale 'en'. They also show that
    // the item name and the display label are not written.
    const QByteArray expected =
        R"({"schemaVersion":1,"localeIdentifier":"en","scanDate":"2026-01-31T09:05:00Z","foundTotalBytes":7,)"
        R"("groups":[{"id":"g","title":"Title of g","icon":"folder","sectionID":"caches","sectionSortIndex":2,)"
        R"("providerID":"cache","relevancePolicy":"standard","subtitle":"2 items","baselineSafety":"risco",)"
        R"("baselineReason":"Reason of g","items":[{"path":"\/h\/a","size":7,"isDirectory":true,)"
        R"("enrichmentKey":"bundle:a"}]}],"probeFingerprints":{"p":{"pathMtimes":{}}}})";
    EXPECT_EQ(ScanCacheFile::fromSnapshot(s).encoded(), expected);

    // Without fingerprints or a last cleanup those keys are left out, and read back as absent.
    s.probeFingerprints.clear();
    // encoded() returns an optional; for this snapshot it holds the bytes.
    const QByteArray bare = *ScanCacheFile::fromSnapshot(s).encoded();
    for (const char* key : {"probeFingerprints", "lastCleanupDate", "lastCleanupFreedBytes"}) {
        EXPECT_FALSE(bare.contains(key)) << key;
    }
    ScanCacheStore store(path());
    store.save(s);
    const auto read = store.load();
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->probeFingerprints.empty());
    EXPECT_FALSE(read->lastCleanupDate);
    EXPECT_FALSE(read->lastCleanupFreedBytes);
}

TEST_F(ScanCacheStoreTest, AnyFaultMakesTheWholeFileAbsent)
{
    // The valid JSON comes from the encoder itself, so each case below differs from a readable
    // file only by the one change it makes.
    const Json valid = Json::parse(ScanCacheFile::fromSnapshot(typicalSnapshot()).encoded()->toStdString());
    struct Case {
        const char* what;
        std::function<void(Json&)> damage;
    };
    // Refused: a safety word that is unknown or differently cased; a missing, null or mistyped
    // field; a negative or fractional number; an empty or relative path. Also refused: a date with
    // a fraction, an offset or no valid day; another schema version or locale; texts past their
    // caps. The caps are PATH_MAX bytes for a path, longer for a key, and 4096 characters for a
    // title or reason.
    const Case cases[] = {
        {"unknown safety", [](Json& j) { j["groups"][0]["baselineSafety"] = "safe"; }},
        {"capitalised safety", [](Json& j) { j["groups"][0]["baselineSafety"] = "Seguro"; }},
        {"missing size", [](Json& j) { j["groups"][1]["items"][0].erase("size"); }},
        {"size as text", [](Json& j) { j["groups"][1]["items"][0]["size"] = "12"; }},
        {"size with a fraction", [](Json& j) { j["groups"][1]["items"][0]["size"] = 1.5; }},
        {"negative size", [](Json& j) { j["groups"][1]["items"][0]["size"] = -1; }},
        {"negative total", [](Json& j) { j["foundTotalBytes"] = -5; }},
        {"negative freed bytes", [](Json& j) { j["lastCleanupFreedBytes"] = -123; }},
        {"directory flag as number", [](Json& j) { j["groups"][1]["items"][0]["isDirectory"] = 1; }},
        {"empty path", [](Json& j) { j["groups"][1]["items"][0]["path"] = ""; }},
        {"relative path", [](Json& j) { j["groups"][1]["items"][0]["path"] = "Library/Caches/x"; }},
        {"missing section id", [](Json& j) { j["groups"][0].erase("sectionID"); }},
        {"null title", [](Json& j) { j["groups"][0]["title"] = nullptr; }},
        {"groups as object", [](Json& j) { j["groups"] = Json::object(); }},
        {"missing groups", [](Json& j) { j.erase("groups"); }},
        {"missing scan date", [](Json& j) { j.erase("scanDate"); }},
        {"date with a fraction", [](Json& j) { j["scanDate"] = "2026-03-14T15:09:26.535Z"; }},
        {"date with an offset", [](Json& j) { j["scanDate"] = "2026-03-14T15:09:26+01:00"; }},
        {"date as number", [](Json& j) { j["scanDate"] = 1000; }},
        {"impossible date", [](Json& j) { j["lastCleanupDate"] = "2026-02-30T00:00:00Z"; }},
        {"freed bytes as text", [](Json& j) { j["lastCleanupFreedBytes"] = "123"; }},
        {"fingerprint without pathMtimes", [](Json& j) { j["probeFingerprints"]["cache.npm"] = Json::object(); }},
        {"mtime as number", [](Json& j) { j["probeFingerprints"]["cache.npm"]["pathMtimes"]["/x"] = 5; }},
        {"schema version 2", [](Json& j) { j["schemaVersion"] = 2; }},
        {"schema version as text", [](Json& j) { j["schemaVersion"] = "1"; }},
        {"other localization", [](Json& j) { j["localeIdentifier"] = "pt-BR"; }},
        {"top level array", [](Json& j) { j = Json::array(); }},
        {"path past the system's limit", [](Json& j) { j["groups"][1]["items"][0]["path"] = longPath(PATH_MAX); }},
        {"key past the longest path",
         [](Json& j) { j["groups"][1]["items"][0]["enrichmentKey"] = "url:" + longPath(PATH_MAX + 60); }},
        {"title past a few KiB", [](Json& j) { j["groups"][0]["title"] = std::string(4097, 't'); }},
        {"reason past a few KiB", [](Json& j) { j["groups"][1]["baselineReason"] = std::string(4097, 'r'); }},
        {"a title of a mebibyte", [](Json& j) { j["groups"][0]["title"] = std::string(1 << 20, 't'); }},
        {"fingerprint path past the system's limit",
         [](Json& j) {
             j["probeFingerprints"]["cache.npm"]["pathMtimes"][longPath(PATH_MAX)] = "2026-01-01T00:00:00Z";
         }},
    };
    ScanCacheStore store(path());
    // The folder is made by hand because no save runs before these writes.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Vessa"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = valid;
        c.damage(json);
        ASSERT_TRUE(writeAll(path(), QByteArray::fromStdString(json.dump())));
        // One damaged field gives no snapshot at all, not a partial one.
        EXPECT_FALSE(store.load());
        EXPECT_TRUE(QFile::exists(path())) << "the file stays where it is";
    }
    // Bytes that no JSON reader accepts: an empty file, a lone brace, a valid file missing its
    // last byte, and an invalid UTF-8 byte inside a string.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("{"), QByteArray::fromStdString(valid.dump()).chopped(1),
                                    QByteArray("{\"schemaVersion\":1,\"x\":\"\xff\"}")}) {
        SCOPED_TRACE(bytes.toStdString());
        ASSERT_TRUE(writeAll(path(), bytes));
        EXPECT_FALSE(store.load());
    }
}

TEST_F(ScanCacheStoreTest, ReadsWhatOtherWritersMayWrite)
{
    const Json valid = Json::parse(ScanCacheFile::fromSnapshot(typicalSnapshot()).encoded()->toStdString());
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::function<void(const ScanCacheSnapshot&)> check;
    };
    // Still read: unknown keys at any level, null for the optional fields, and a whole size
    // written as 12.0. A relevance word that does not match exactly, even a recased known one,
    // reads as standard, whereas the same for a safety word refuses the file.
    const Case cases[] = {
        {"unknown keys",
         [](Json& j) {
             j["future"] = Json::array({1});
             j["groups"][0]["extra"] = true;
         },
         [](const ScanCacheSnapshot& s) { EXPECT_EQ(s.groups.size(), 2u); }},
        {"other relevance word", [](Json& j) { j["groups"][0]["relevancePolicy"] = "AlwaysRelevant"; },
         [](const ScanCacheSnapshot& s) { EXPECT_EQ(s.groups[0].relevancePolicy, RelevancePolicy::standard); }},
        {"null optionals",
         [](Json& j) {
             j["lastCleanupDate"] = nullptr;
             j["probeFingerprints"] = nullptr;
         },
         [](const ScanCacheSnapshot& s) {
             EXPECT_FALSE(s.lastCleanupDate);
             EXPECT_TRUE(s.probeFingerprints.empty());
         }},
        {"size written as a whole float", [](Json& j) { j["groups"][1]["items"][0]["size"] = 12.0; },
         [](const ScanCacheSnapshot& s) { EXPECT_EQ(s.groups[1].items[0].size, 12); }},
    };
    ScanCacheStore store(path());
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Vessa"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = valid;
        c.change(json);
        ASSERT_TRUE(writeAll(path(), QByteArray::fromStdString(json.dump())));
        const auto read = store.load();
        ASSERT_TRUE(read);
        c.check(*read);
    }

    // Slashes are read with or without the backslash.
    QByteArray unescaped = *ScanCacheFile::fromSnapshot(typicalSnapshot()).encoded();
    unescaped.replace("\\/", "/");
    ASSERT_TRUE(writeAll(path(), unescaped));
    const auto read = store.load();
    ASSERT_TRUE(read);
    // The unescaped form loads to exactly the normal round trip.
    EXPECT_EQ(*read, restored(typicalSnapshot()));
}

TEST_F(ScanCacheStoreTest, AFileOfAnotherLocalizationIsIgnoredBothWays)
{
    ScanCacheStore store(path());
    store.save(typicalSnapshot());  // written under "en"
    {
        test::ScopedEnvironment environment;
        // Setting LANGUAGE to pt_BR makes the current identifier pt-BR, as the assert confirms;
        // the store follows it within this block.
        environment.set("LANGUAGE", "pt_BR");
        ASSERT_EQ(Localization::currentLocalizationIdentifier(), "pt-BR");
        // The file saved under 'en' is refused here; the save that follows replaces it with a
        // pt-BR file, which the 'en' reader after the block refuses in turn.
        EXPECT_FALSE(store.load());
        store.save(typicalSnapshot());
        EXPECT_TRUE(store.load());
    }
    EXPECT_FALSE(store.load());
}

TEST_F(ScanCacheStoreTest, MissingOrUnreadableFileGivesNothing)
{
    // A missing file and a path that names a directory both give no snapshot rather than failing
    // the test.
    EXPECT_FALSE(ScanCacheStore(path()).load());
    EXPECT_FALSE(ScanCacheStore(dir.path()).load());  // a folder, not a file
}

TEST_F(ScanCacheStoreTest, AnOlderSaveNeverLandsAfterANewerOne)
{
    ScanCacheStore store(path());
    auto older = typicalSnapshot();
    auto newer = typicalSnapshot();
    newer.groups.pop_back();  // an item was deleted in between
    // A save split in two: both are prepared in order, then the older one finishes last, and the
    // newer one must still be what loads. So the order of preparing, not of finishing, decides
    // which write wins.
    const auto first = store.prepareSave(older);
    const auto second = store.prepareSave(newer);
    store.finishSave(second);
    store.finishSave(first);  // the slower, older write finishes last
    const auto read = store.load();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, restored(newer));
}

TEST_F(ScanCacheStoreTest, ConcurrentSavesNeverShowAPartialFile)
{
    ScanCacheStore store(path());
    store.save(typicalSnapshot());
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    // One thread loads in a loop while three threads each save three snapshots with different
    // totals; no load may ever return nothing, so readers never see a half-written or missing
    // file.
    std::thread reader([&] {
        while (!done) {
            if (!store.load()) ++misses;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                auto s = typicalSnapshot();
                s.foundTotalBytes = t * 100 + i;
                store.save(s);
            }
        });
    }
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    EXPECT_EQ(misses, 0);
    ASSERT_TRUE(store.load());
}

TEST_F(ScanCacheStoreTest, NamesThatWereNotUtf8AreLeftOut)
{
    // A name read from disk that was not UTF-8 decodes with U+FFFD in place of its bytes;
    // written out it would name another file.
    const QString undecodable =
        QFile::decodeName(QByteArray("/home/u/Library/Caches/a\xff"
                                     "b"));
    // A lone high surrogate has no UTF-8 encoding.
    const QString loneSurrogate = QString("/home/u/x") + QChar(0xD800);
    auto s = typicalSnapshot();
    s.groups[1].items.push_back(item(undecodable, 99, "bundle:" + undecodable.section('/', -1)));
    s.groups[1].items.push_back(item(loneSurrogate, 98, "url:" + loneSurrogate));
    // The path is fine but the key is a lone low surrogate, so the key alone keeps this item out.
    s.groups[1].items.push_back(item("/home/u/fine", 97, "bundle:" + QString(QChar(0xDC00))));

    ScanCacheStore store(path());
    store.save(s);
    // Looks in the raw file for the UTF-8 bytes of the replacement character.
    EXPECT_FALSE(test::fileContents(path()).contains("\xef\xbf\xbd"));
    const auto read = store.load();
    ASSERT_TRUE(read);
    // All three added items are left out, and what remains reads back as the typical snapshot.
    EXPECT_EQ(*read, restored(typicalSnapshot()));
}

// A path longer than the system allows, or a title of more than a few KiB, is damage: the
// reader refuses the file that holds one, so a save leaves out what holds one and the rest
// reads back.
TEST_F(ScanCacheStoreTest, TextsPastTheirLengthAreLeftOutOfASave)
{
    // PATH_MAX - 1 bytes, the longest path still accepted, so this item is kept and is part of
    // expected.
    const QString longest = QString::fromStdString(longPath(PATH_MAX - 1));
    auto s = typicalSnapshot();
    s.groups[1].items.push_back(item(longest, 96, "url:" + longest));
    const auto expected = restored(s);
    // Exactly PATH_MAX bytes, the length the fault cases refuse.
    const QString tooLong = longest + "p";
    s.groups[1].items.push_back(item(tooLong, 95, "bundle:x"));
    // A valid path whose key holds two over-long paths, so the key alone drops the item.
    s.groups[1].items.push_back(item("/home/u/x", 94, "url:/" + tooLong + tooLong));
    s.groups.push_back(group("long.title", CleanupSection::caches(), "p", RelevancePolicy::standard, Safety::seguro,
                             {item("/home/u/y", 1, "url:/home/u/y")}));
    // 4097 characters, one past the title cap, so this whole group is dropped.
    s.groups.back().title = QString(4097, 't');
    // Only this path entry is dropped; the fingerprint keeps its other path, since expected was
    // taken before this line.
    s.probeFingerprints["cache.npm"].pathMtimes[tooLong] = utc(2026, 1, 1, 0, 0, 0);

    ScanCacheStore store(path());
    // The save reports success even though it dropped parts of the snapshot.
    ASSERT_TRUE(store.save(s));
    const auto read = store.load();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, expected);
}

TEST(ScanCacheStoreLocation, LivesInTheVessaDataFolder)
{
    // The cache sits in the application-support folder, under the file name scan-cache.json.
    EXPECT_EQ(ScanCacheStore::defaultFileURL(), AppSupport::fileURL("scan-cache.json"));
    EXPECT_TRUE(ScanCacheStore::defaultFileURL().endsWith("/Vessa/scan-cache.json"));
}

TEST(InternetDateTime, WritesWholeSecondsInUtc)
{
    // A zone one hour ahead of UTC, so 01:30 local is written as 00:30 in UTC.
    const QDateTime offset(QDate(2026, 1, 1), QTime(1, 30, 0), QTimeZone(3600));
    EXPECT_EQ(InternetDateTime::format(offset), QString("2026-01-01T00:30:00Z"));
    // Milliseconds are dropped, not rounded: .999 stays on the same second.
    EXPECT_EQ(InternetDateTime::format(utc(2026, 1, 1, 0, 0, 0, 999)), QString("2026-01-01T00:00:00Z"));
    // Before the epoch, the half second also falls to the earlier second rather than toward zero.
    EXPECT_EQ(InternetDateTime::format(utc(1969, 12, 31, 23, 59, 59, 500)), QString("1969-12-31T23:59:59Z"));
    // An invalid date has no text form.
    EXPECT_FALSE(InternetDateTime::format(QDateTime()));
    // Parsing is strict: hour 24, a lowercase 't' and a full-width digit are each refused.
    EXPECT_FALSE(InternetDateTime::parse("2026-01-01T24:00:00Z"));
    EXPECT_FALSE(InternetDateTime::parse("2026-01-01t00:00:00Z"));
    EXPECT_FALSE(InternetDateTime::parse("２026-01-01T00:00:00Z"));
}

namespace {

// A scan of a large home: items with paths as long as real project trees give, about 300
// bytes each in the file.
ScanCacheSnapshot largeScan(int itemCount, int groupCount)
{
    ScanCacheSnapshot s;
    s.scanDate = utc(2026, 3, 14, 15, 9, 26);
    for (int g = 0; g < groupCount; ++g) {
        std::vector<ScannableItem> items;
        items.reserve(std::size_t(itemCount / groupCount));
        // Items are dealt out in turn, so group g gets g, g + groupCount and so on; 260,000 over
        // 26 groups gives 10,000 each.
        for (int i = g; i < itemCount; i += groupCount) {
            // g is padded to 3 digits, i mod 997 to 4 and i to 7, so every path is distinct and
            // about the same length.
            const QString path = QStringLiteral("/home/someone/projects/client-%1/services/api-%2/node_modules/.cache/"
                                                "build-output-of-a-fairly-long-package-name-%3")
                                     .arg(g, 3, 10, QLatin1Char('0'))
                                     .arg(i % 997, 4, 10, QLatin1Char('0'))
                                     .arg(i, 7, 10, QLatin1Char('0'));
            items.push_back(item(path, 4096 + i, "url:" + path));
        }
        s.groups.push_back(group(QStringLiteral("project.%1").arg(g), CleanupSection::development(), "projects",
                                 RelevancePolicy::standard, Safety::revisar, std::move(items)));
    }
    return s;
}

}  // namespace

// A scan cache past 64 MiB (a quarter of a million items) used to be written and then refused
// at every start, so every start scanned the whole home again.
TEST_F(ScanCacheStoreTest, ALargeHomeIsReadBackWhole)
{
    ScanCacheStore store(path());
    const auto snapshot = largeScan(260'000, 26);
    // A file over 64 MiB must both save and load, so the default cap lies above this size.
    ASSERT_TRUE(store.save(snapshot));
    EXPECT_GT(QFileInfo(path()).size(), 64 * 1024 * 1024);
    const auto read = store.load();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, restored(snapshot));
}

TEST_F(ScanCacheStoreTest, ARecordPastTheCapIsNeverWrittenOverOneThatReads)
{
    const qint64 cap = 64 * 1024;
    // The second argument sets the byte cap, here 64 KiB.
    ScanCacheStore store(path(), cap);
    const auto small = largeScan(10, 2);
    ASSERT_TRUE(store.save(small));
    const QByteArray before = test::fileContents(path());
    // Ten items fit under the cap but a thousand do not: the save returns false and the earlier
    // file stays byte for byte.
    EXPECT_FALSE(store.save(largeScan(1'000, 2)));
    EXPECT_EQ(test::fileContents(path()), before);
    const auto read = store.load();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, restored(small));
    // And a file past the cap, however it came there, is not read.
    ASSERT_TRUE(ScanCacheStore(path()).save(largeScan(1'000, 2)));
    EXPECT_FALSE(store.load());
}

TEST_F(ScanCacheStoreTest, ItemsAndGroupsReadInOrderWhateverTheKeyOrder)
{
    // Items come before the group's other keys, a key is repeated, and unknown keys hold
    // nested values at every level: the record is the one a reader of the whole document sees.
    const QByteArray text = R"({"x":{"deep":[[1]]},"groups":[)"
                            R"({"items":[{"path":"/wrong","size":1,"isDirectory":true,"enrichmentKey":"k"}],)"
                            R"("id":"g1","title":"T","icon":"i","sectionID":"s","sectionSortIndex":1,"providerID":"p",)"
                            R"("relevancePolicy":"standard","subtitle":"","baselineSafety":"seguro","baselineReason":"r",)"
                            R"("items":[{"u":[{}],"path":"\/a","size":1,"isDirectory":true,"enrichmentKey":"k1"},)"
                            R"({"path":"/b","size":2,"isDirectory":false,"enrichmentKey":"k2"}]},)"
                            R"({"id":"g2","title":"T","icon":"i","sectionID":"s","sectionSortIndex":1,"providerID":"p",)"
                            R"("relevancePolicy":"standard","subtitle":"","baselineSafety":"seguro","baselineReason":"r",)"
                            R"("items":[]}],)"
                            R"("schemaVersion":1,"localeIdentifier":"en","scanDate":"2026-01-01T00:00:00Z","foundTotalBytes":3})";
    QString error;
    // decode parses bytes without a store and reports the reason for a refusal through error.
    const auto file = ScanCacheFile::decode(text, &error);
    ASSERT_TRUE(file) << error.toStdString();
    ASSERT_EQ(file->groups.size(), 2U);
    EXPECT_EQ(file->groups[0].id, "g1");
    ASSERT_EQ(file->groups[0].items.size(), 2U);
    // The later items key replaces the earlier one, so '/wrong' is gone, and the escaped '\/a'
    // decodes to '/a'.
    EXPECT_EQ(file->groups[0].items[0].path, "/a");
    EXPECT_EQ(file->groups[0].items[1].path, "/b");
    EXPECT_TRUE(file->groups[1].items.empty());

    // A bad item anywhere still refuses the whole file, with the reason.
    QByteArray bad = text;
    bad.replace(R"("size":2)", R"("size":-2)");
    error.clear();
    EXPECT_FALSE(ScanCacheFile::decode(bad, &error));
    // The error names the refusal reason for the negative item size.
    EXPECT_EQ(error, "Item size is negative");
}

namespace {

// An item holding hard-linked files, as the walk that measured it left them.
ScannableItem linkedItem(const QString& path, qint64 size, std::vector<LinkedFile> files)
{
    ScannableItem made = item(path, size, "url:" + path);
    // Replaces the item's empty linked files with the given ones.
    made.linkedFiles = LinkedFiles(std::move(files));
    return made;
}

// A store linked into two projects, one of its files also from outside them.
ScanCacheSnapshot linkedSnapshot()
{
    // Fields in order: device, inode, size, link count and links inside the measured tree,
    // matching the order of the numbers in the file.
    const LinkedFile a{2049, 1'000'001, 8192, 3, 1};
    const LinkedFile b{2049, 1'000'002, 4096, 3, 1};
    // Numbers past 63 bits: an overlay's inode, the largest counts a file system has.
    const LinkedFile wide{std::numeric_limits<quint64>::max(), 0x8000'0000'0000'0001ULL, 512, 0xFFFF'FFFFU, 2};
    auto s = typicalSnapshot();
    s.groups[0].items.push_back(linkedItem("/home/u/.local/share/pnpm/store", 20'480, {a, b, wide}));
    s.groups[1].items.push_back(linkedItem("/home/u/code/app1/node_modules", 12'288, {a, b}));
    // Each project's item shares files with the store, so a and b are reached from more than one
    // item.
    s.groups[1].items.push_back(linkedItem("/home/u/code/app2/node_modules", 4'096, {{b.device, b.inode, 4096, 3, 1}}));
    return s;
}

}  // namespace

// The first frame after a start used to count a hard-linked file once per place that reaches it:
// the items' linked files were not kept. They are, in a field an item without any leaves out.
TEST_F(ScanCacheStoreTest, ItemsKeepTheirHardLinkedFiles)
{
    ScanCacheStore store(path());
    const auto snapshot = linkedSnapshot();
    ASSERT_TRUE(store.save(snapshot));
    const auto read = store.load();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, restored(snapshot));
    // app1's item keeps both of its files, a and b.
    EXPECT_EQ(read->groups[1].items[1].linkedFiles.size(), 2u);

    // Compact: five numbers a file, in the order the record declares them, after the key; an
    // item without linked files holds no such key.
    ScanCacheSnapshot small;
    small.scanDate = utc(2026, 1, 31, 9, 5, 0);
    small.groups = {
        group("g", CleanupSection{"caches", "Caches", 2}, "cache", RelevancePolicy::standard, Safety::risco,
              {linkedItem("/h/a", 8, {{2049, 12, 4096, 3, 1}, {2049, 7, 512, 2, 2}}), item("/h/b", 1, "k")})};
    const QByteArray text = *ScanCacheFile::fromSnapshot(small).encoded();
    // The files come out sorted: inode 7 is written before inode 12 though it was given second.
    EXPECT_TRUE(text.contains(R"("enrichmentKey":"url:\/h\/a","linkedFiles":[[2049,7,512,2,2],[2049,12,4096,3,1]]})"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(R"("enrichmentKey":"k"})")) << text.toStdString();
    // Only the one item that has linked files writes the key.
    EXPECT_EQ(text.count("linkedFiles"), 1);
}

// A file written before the linked files were kept reads as it did: items without any.
TEST_F(ScanCacheStoreTest, AFileWithoutLinkedFilesReadsAsBefore)
{
    Json json = Json::parse(ScanCacheFile::fromSnapshot(linkedSnapshot()).encoded()->toStdString());
    for (Json& group : json["groups"]) {
        // Removes the key from every item, so no item has linked files.
        for (Json& entry : group["items"]) entry.erase("linkedFiles");
    }
    ScanCacheStore store(path());
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Vessa"));
    ASSERT_TRUE(writeAll(path(), QByteArray::fromStdString(json.dump())));
    const auto read = store.load();
    ASSERT_TRUE(read);
    auto expected = restored(linkedSnapshot());
    for (auto& group : expected.groups) {
        // The expected snapshot has no linked files on any item, which is what loading such a file
        // gives.
        for (auto& entry : group.items) entry.linkedFiles = {};
    }
    EXPECT_EQ(*read, expected);
}

TEST_F(ScanCacheStoreTest, LinkedFilesThatAreNotFiveNumbersInRangeRefuseTheFile)
{
    const Json valid = Json::parse(ScanCacheFile::fromSnapshot(linkedSnapshot()).encoded()->toStdString());
    // Points at app1's node_modules item, which holds files a and b.
    const auto links = [](Json& j) -> Json& { return j["groups"][1]["items"][1]["linkedFiles"]; };
    struct Case {
        const char* what;
        std::function<void(Json&)> damage;
    };
    // Each case breaks one thing: the list itself, one file's shape, or one number's type, sign or
    // width. Device and inode take 64 bits, the size takes 63 bits, and each count takes 32 bits.
    // The last four cases put 100,000 plain numbers where arrays are expected.
    const Case cases[] = {
        {"an object", [&](Json& j) { links(j) = Json::object(); }},
        {"a number", [&](Json& j) { links(j) = 5; }},
        {"a text", [&](Json& j) { links(j) = "2049,1,2,3,4"; }},
        {"a file of four numbers", [&](Json& j) { links(j)[0].erase(4); }},
        {"a file of six numbers", [&](Json& j) { links(j)[0].push_back(1); }},
        {"an empty file", [&](Json& j) { links(j)[0] = Json::array(); }},
        {"a file as an object", [&](Json& j) { links(j)[0] = Json::parse(R"({"device":1})"); }},
        {"a number in place of a file", [&](Json& j) { links(j)[0] = 7; }},
        {"a text in a file", [&](Json& j) { links(j)[0][1] = "1000001"; }},
        {"null in a file", [&](Json& j) { links(j)[0][2] = nullptr; }},
        {"an array in a file", [&](Json& j) { links(j)[0][0] = Json::array({2049}); }},
        {"an empty array in a file", [&](Json& j) { links(j)[0][4] = Json::array(); }},
        {"a negative device", [&](Json& j) { links(j)[0][0] = -1; }},
        {"a negative inode", [&](Json& j) { links(j)[0][1] = -1; }},
        {"a negative size", [&](Json& j) { links(j)[0][2] = -512; }},
        {"a size past 63 bits", [&](Json& j) { links(j)[0][2] = std::numeric_limits<std::uint64_t>::max(); }},
        {"a link count past 32 bits", [&](Json& j) { links(j)[0][3] = 0x1'0000'0000LL; }},
        {"links inside past 32 bits", [&](Json& j) { links(j)[0][4] = 0x1'0000'0000LL; }},
        {"a fraction", [&](Json& j) { links(j)[0][3] = 2.5; }},
        // Found out at the sixth number, not once the record is stored whole.
        {"a file of a hundred thousand numbers", [&](Json& j) { links(j)[0] = Json(std::vector<int>(100'000, 1)); }},
        {"a hundred thousand numbers in place of files",
         [&](Json& j) { links(j) = Json(std::vector<int>(100'000, 1)); }},
        {"a hundred thousand numbers in place of items",
         [](Json& j) { j["groups"][1]["items"] = Json(std::vector<int>(100'000, 1)); }},
        {"a hundred thousand numbers in place of groups",
         [](Json& j) { j["groups"] = Json(std::vector<int>(100'000, 1)); }},
    };
    ScanCacheStore store(path());
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Vessa"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = valid;
        c.damage(json);
        ASSERT_TRUE(writeAll(path(), QByteArray::fromStdString(json.dump())));
        EXPECT_FALSE(store.load());
    }
}

TEST_F(ScanCacheStoreTest, ReadsLinkedFilesAsOtherWritersMayWriteThem)
{
    const Json valid = Json::parse(ScanCacheFile::fromSnapshot(linkedSnapshot()).encoded()->toStdString());
    const auto links = [](Json& j) -> Json& { return j["groups"][1]["items"][1]["linkedFiles"]; };
    const auto filesOf = [](const ScanCacheSnapshot& s) {
        const auto files = s.groups[1].items[1].linkedFiles.files();
        return std::vector<LinkedFile>(files.begin(), files.end());
    };
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::vector<LinkedFile> files;
    };
    // Null and an empty array both read as no files. A repeated file is merged, adding its links
    // inside (1 + 1 = 2), and files are sorted by inode.
    const Case cases[] = {
        {"null", [&](Json& j) { links(j) = nullptr; }, {}},
        {"an empty array", [&](Json& j) { links(j) = Json::array(); }, {}},
        {"whole numbers with a fraction of zero",
         [&](Json& j) { links(j) = Json::parse("[[2049.0,7.0,512.0,2.0,1.0]]"); },
         {{2049, 7, 512, 2, 1}}},
        {"out of order, one file twice: ordered, its links inside added up",
         [&](Json& j) { links(j) = Json::parse("[[2049,9,512,3,1],[2049,7,512,2,1],[2049,9,512,3,1]]"); },
         {{2049, 7, 512, 2, 1}, {2049, 9, 512, 3, 2}}},
        {"a repeated key: the last one holds",
         [&](Json& j) {
             // Written by hand below: a document holds a key once.
             links(j) = "REPEATED";
         },
         {{1, 2, 3, 4, 5}}},
    };
    ScanCacheStore store(path());
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Vessa"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = valid;
        c.change(json);
        QByteArray text = QByteArray::fromStdString(json.dump());
        // A repeated key can only be written as text: the placeholder becomes two linkedFiles
        // keys, and the later [[1,2,3,4,5]] is the one read.
        text.replace(R"("linkedFiles":"REPEATED")", R"("linkedFiles":[[9,9,9,9,9]],"linkedFiles":[[1,2,3,4,5]])");
        ASSERT_TRUE(writeAll(path(), text));
        const auto read = store.load();
        ASSERT_TRUE(read);
        EXPECT_EQ(filesOf(*read), c.files);
        // The other items keep theirs.
        EXPECT_EQ(read->groups[1].items[2].linkedFiles.size(), 1u);
    }
}

// A file of negative size is what the reader refuses: a save leaves it out and keeps the rest.
TEST_F(ScanCacheStoreTest, ASaveLeavesOutALinkedFileTheReaderWouldRefuse)
{
    auto s = linkedSnapshot();
    const LinkedFile good{2049, 5, 4096, 2, 1};
    // The second file has size -1, which the reader refuses, so the save drops just that file and
    // keeps good in the same item.
    s.groups[1].items.push_back(linkedItem("/home/u/odd", 4096, {good, {2049, 6, -1, 2, 1}}));
    auto expected = restored(s);
    // The expected item holds good alone.
    expected.groups[1].items.back().linkedFiles = LinkedFiles({good});
    ScanCacheStore store(path());
    ASSERT_TRUE(store.save(s));
    const auto read = store.load();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, expected);
}
