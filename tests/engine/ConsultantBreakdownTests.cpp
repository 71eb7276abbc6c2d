/*
 * Tests how ConsultantBreakdown folds cleanup groups into per-category rows of bytes, item counts
 * and safety, and how CountedPathSet decides whether a path is covered by one counted before. The
 * helpers build items whose id and url are the path, and groups that all share the caches section
 * and a safe baseline. rowsOf and expectRows flatten a breakdown into rows that can be compared.
 * CountedPathSet is checked against coveredByScan, a linear pass over the same rule, on fixed
 * cases and on a seeded random run. The breakdown cases cover merging repeated ids, counting each
 * place once across categories, hard links, clamping on overflow, the order of groups in a
 * summary, and string catalog coverage.
 */
#include "engine/ConsultantBreakdown.h"

#include "engine/GroupConsolidation.h"
#include "engine/StorageInventoryService.h"
#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "model/LocalizedTitles.h"
#include "model/Paths.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include <random>

using namespace vessa;

namespace {

// An empty name falls back to the last path component. The enrichment key is "url:" plus the path,
// so two items built from one path match by both url and key.
ScannableItem item(const QString& path, qint64 size, const QString& name = {})
{
    ScannableItem made;
    made.id = path;
    made.url = path;
    made.name = name.isEmpty() ? Paths::lastComponent(path) : name;
    made.size = size;
    made.enrichmentKey = {"url:" + path};
    return made;
}

// Every group gets the caches section, yet the cases below land in different categories by id
// alone ("trash" in system, "project.artifacts" in nodejs). Only the id decides a group's category
// in these tests.
CleanupGroup group(const QString& id, std::vector<ScannableItem> items, Safety safety = Safety::seguro)
{
    CleanupGroup made;
    made.id = id;
    made.title = id;
    made.section = CleanupSection::caches();
    made.items = std::move(items);
    made.baselineSafety = safety;
    return made;
}

// The coverage rule as written: a pass over every counted path.
bool coveredByScan(const std::vector<QString>& counted, const QString& path)
{
    for (const QString& other : counted) {
        // Three ways to cover: the same path, the path lying under a counted one, or a counted one
        // lying under the path. Appending '/' before comparing keeps "/a/bc" from counting as
        // inside "/a/b", because "/a/bc" does not begin with "/a/b/".
        if (path == other || path.startsWith(other + '/') || other.startsWith(path + '/')) return true;
    }
    return false;
}

// A breakdown summary flattened to the four fields the expectations compare.
struct Row {
    QString id;
    qint64 bytes;
    qint64 items;
    Safety safety;
};

std::vector<Row> rowsOf(const ConsultantBreakdown& breakdown)
{
    std::vector<Row> rows;
    for (const auto& summary : breakdown.categories) {
        rows.push_back({summary.category.id, summary.totalBytes, summary.itemCount, summary.aggregatedSafety});
    }
    return rows;
}

void expectRows(const ConsultantBreakdown& breakdown, const std::vector<Row>& expected)
{
    const auto rows = rowsOf(breakdown);
    // ASSERT_EQ returns only from this helper. A size mismatch therefore skips the per-row checks
    // and never indexes past either vector, while the calling test goes on.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id.toStdString());
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].bytes, expected[i].bytes);
        EXPECT_EQ(rows[i].items, expected[i].items);
        EXPECT_EQ(rows[i].safety, expected[i].safety);
    }
}

}  // namespace

TEST(CountedPathSet, CoversEqualNestedAndEnclosingPathsOnly)
{
    struct Case {
        std::vector<QString> counted;
        QString path;
        bool covered;
    };
    // The "-" and "." names extend a path by a character other than '/', which must not count as
    // nesting. A trailing slash is matched literally: with "/a/" counted, "/a" is covered because
    // "/a/" begins with "/a/". With "/a/b" counted, "/a/" is not covered, since neither path
    // begins with the other plus '/'.
    const Case cases[] = {
        {{}, "/a", false},
        {{"/a/b"}, "/a/b", true},
        {{"/a/b"}, "/a/b/c/d", true},
        {{"/a/b"}, "/a", true},
        {{"/a/b"}, "/a/bc", false},
        {{"/a/bc"}, "/a/b", false},
        {{"/a/b-c", "/a/b.d"}, "/a/b", false},
        {{"/a/b-c", "/a/b.d", "/a/b/x"}, "/a/b", true},
        {{"/a/b c"}, "/a/b c/d", true},
        {{"/x", "/a/b"}, "/a/b/c", true},
        {{"/"}, "/", true},
        {{"/"}, "/a", false},  // "/" + "/" begins no standardized path
        {{"/a"}, "/", false},
        {{""}, "/a", true},  // "" + "/" begins every absolute path
        {{"rel/a"}, "rel", true},
        {{"rel"}, "/rel/a", false},
        {{"/caf\u00e9"}, "/caf\u00e9/x", true},
        {{"/a//b"}, "/a", true},  // empty parts count like any other
        {{"/a"}, "/a//b", true},
        {{"/a/"}, "/a", true},
        {{"/a/b"}, "/a/", false},
        {{"/a/b/c", "/a/x"}, "/a/b", true},
        {{"/a/b/c"}, "/a/x/c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A fresh set for each case, so no counted path leaks from one case into the next.
        CountedPathSet set;
        for (const auto& path : c.counted) set.insert(path);
        EXPECT_EQ(set.isPathCounted(c.path), c.covered);
        // The scan is held to the same expectations, so the rule itself is pinned, not just the
        // set.
        EXPECT_EQ(coveredByScan(c.counted, c.path), c.covered);
    }
}

TEST(CountedPathSet, AgreesWithAFullScanOnManyOverlappingPaths)
{
    // Short names from a small alphabet give many nested, equal and name-extending paths.
    std::mt19937 random(20260504);
    // "a" and "ab", "a-b", "a b" and "b.a" share leading characters without being nested, which
    // tests that a shared prefix alone does not count as covering.
    const QString pieces[] = {"a", "b", "ab", "a-b", "a b", "b.a", "\u00e9"};
    auto randomPath = [&] {
        // About one path in nine has no leading slash, so relative paths appear. A depth of 0 then
        // yields the empty string, and with the slash it yields "/".
        QString path = random() % 9 == 0 ? QString() : QStringLiteral("/");
        const int depth = static_cast<int>(random() % 5);
        // The separator goes only between pieces: depth 2 gives "/a/b" or, without the leading
        // slash, "a/b".
        for (int i = 0; i < depth; ++i) path += (i ? "/" : "") + pieces[random() % std::size(pieces)];
        return path;
    };
    CountedPathSet set;
    std::vector<QString> counted;
    int disagreements = 0;
    int coveredCount = 0;
    for (int i = 0; i < 3000; ++i) {
        const QString path = randomPath();
        // The expected value is computed before this path is inserted, so it is tested only
        // against paths counted earlier.
        const bool expected = coveredByScan(counted, path);
        if (set.isPathCounted(path) != expected) ++disagreements;
        coveredCount += expected ? 1 : 0;
        // Every uncovered path is inserted. A covered one is inserted one time in four, so the set
        // also ends up holding duplicates and paths nested under ones it already has.
        if (!expected || random() % 4 == 0) {
            set.insert(path);
            counted.push_back(path);
        }
    }
    EXPECT_EQ(disagreements, 0);
    EXPECT_GT(coveredCount, 100);  // the run exercised coverage, not just misses
}

TEST(ConsultantBreakdown, MergesRepeatedGroupsByItemUrl)
{
    const CleanupGroup first = group("cache.npm", {item("/c/a", 5, "first-a"), item("/c/b", 9)}, Safety::revisar);
    CleanupGroup second = group("cache.npm", {item("/c/a", 5, "second-a"), item("/c/b", 10), item("/c/z", 7)});
    second.title = "other title";

    // The merge keeps the first group's title and baseline safety (revisar), not the second's.
    const CleanupGroup merged = ConsultantBreakdown::mergeSameIDGroups(first, second);
    EXPECT_EQ(merged.title, "cache.npm");
    EXPECT_EQ(merged.baselineSafety, Safety::revisar);
    ASSERT_EQ(merged.items.size(), 3u);
    // The merged items come largest first: /c/b at 10, then /c/z at 7, then /c/a at 5.
    EXPECT_EQ(merged.items[0].url, "/c/b");
    EXPECT_EQ(merged.items[0].size, 10);  // the strictly larger one wins
    EXPECT_EQ(merged.items[1].url, "/c/z");
    EXPECT_EQ(merged.items[2].name, "first-a");  // equal sizes keep the one seen first

    // The three cache.npm groups fold into one holding four distinct urls. /c/q, at 100 bytes,
    // leads it, and trash stays a separate group.
    const auto byID = ConsultantBreakdown::groupsByID(
        {first, group("trash", {item("/t", 1)}), second, group("cache.npm", {item("/c/q", 100)})});
    ASSERT_EQ(byID.size(), 2u);
    EXPECT_EQ(byID[0].id, "cache.npm");
    EXPECT_EQ(byID[0].items.size(), 4u);
    EXPECT_EQ(byID[0].items[0].url, "/c/q");
    EXPECT_EQ(byID[1].id, "trash");
}

TEST(ConsultantBreakdown, CountsEveryItemOnceAcrossCategories)
{
    using S = Safety;
    struct Case {
        const char* name;
        std::vector<CleanupGroup> groups;
        // The used figure passes through to totalUsedBytes unchanged, even when it is -10.
        // Unexplained is used minus explained but never goes below zero, so the -10 case and the
        // overflow case both expect 0.
        qint64 used;
        // Rows come largest total first, with equal totals in table order. A category whose total
        // is zero gets no row: the downloads groups here hold only a zero-byte item or a covered
        // one.
        std::vector<Row> rows;
        // Groups in one category are taken in table order. The case where the table puts cache.npm
        // ahead of cache.yarn shows it: /h/.npm (100) claims the path, and /h/.npm/yarn inside it
        // is skipped, giving 1 item.
        qint64 explained;
        qint64 unexplained;
    };
    // Trace of the slash case: "/h/dd/" claims the path for xcode-builds. In trash, "/h/./dd" and
    // "/h/x/../dd" name the same place, "/h//dd/inner" lies inside it, and "/h/ddx/.." names "/h",
    // which encloses it, so all four are skipped. "/h/ddx" (5) and "/h/.d" (2) count, giving
    // system 7 over 2 items.
    const Case cases[] = {
        {"no groups", {}, 1000, {}, 0, 1000},
        {"pooled artifacts go to nodejs, never to swift-apple",
         {group("project.artifacts", {item("/p/node_modules", 40), item("/p/.build", 10)})},
         100,
         {{"nodejs", 50, 2, S::seguro}},
         50,
         50},
        {"a folder inside one counted earlier in the same category is skipped",
         {group("cache.yarn", {item("/h/.npm/yarn", 60)}), group("cache.npm", {item("/h/.npm", 100)})},
         1000,
         {{"caches", 100, 1, S::seguro}},
         100,
         900},
        {"an enclosing folder is skipped even when larger",
         {group("cache.npm", {item("/h/.cache/npm", 10)}), group("logs.stale", {item("/h/.cache", 500)})},
         1000,
         {{"caches", 10, 1, S::seguro}},
         10,
         990},
        {"trailing slash and dot components name the same path",
         {group("xcode.derivedData", {item("/h/dd/", 30)}),
          group("trash", {item("/h/./dd", 70), item("/h//dd/inner", 9), item("/h/x/../dd", 8), item("/h/ddx", 5),
                          item("/h/ddx/..", 3), item("/h/.d", 2)})},
         1000,
         {{"xcode-builds", 30, 1, S::seguro}, {"system", 7, 2, S::seguro}},
         37,
         963},
        {"zero-byte items claim their path and count only when the category has bytes",
         {group("trash", {item("/h/.Trash", 0)}), group("logs.stale", {item("/h/Library/Logs", 8)}),
          group("downloads.stale", {item("/h/.Trash/old.zip", 50)}),
          group("downloads.unopened", {item("/h/Downloads/y", 0)})},
         100,
         {{"system", 8, 2, S::seguro}},
         8,
         92},
        {"safety only from groups that contributed",
         {group("cache.npm", {item("/h/.npm", 10)}, S::risco),
          group("apps.unused", {item("/h/.npm/inner", 20)}, S::risco),
          group("discover.appSupport", {item("/h/Support/x", 30)}, S::revisar)},
         1000,
         {{"apps", 30, 1, S::revisar}, {"caches", 10, 1, S::risco}},
         40,
         960},
        {"equal totals keep table order",
         {group("installers.forgotten", {item("/d/i.dmg", 50)}), group("backup.ios", {item("/b/1", 50)}),
          group("trash", {item("/t/1", 50)}), group("xcode.archives", {item("/x/1", 50)})},
         100,
         {{"xcode-builds", 50, 1, S::seguro},
          {"system", 50, 1, S::seguro},
          {"backups", 50, 1, S::seguro},
          {"downloads", 50, 1, S::seguro}},
         200,
         0},
        {"repeated ids merge before counting",
         {group("docker.images", {item("docker:image:1", 30)}), group("docker.images", {item("docker:image:1", 45)})},
         100,
         {{"containers-vms", 45, 1, S::seguro}},
         45,
         55},
        {"sums stop at the largest count instead of overflowing",
         {group("cache.npm", {item("/h/a", std::numeric_limits<qint64>::max()), item("/h/b", 10)}),
          group("trash", {item("/t/1", std::numeric_limits<qint64>::max())})},
         100,
         {{"caches", std::numeric_limits<qint64>::max(), 2, S::seguro},
          {"system", std::numeric_limits<qint64>::max(), 1, S::seguro}},
         std::numeric_limits<qint64>::max(),
         0},
        {"groups of no category are ignored",
         {group("unknown.probe", {item("/u", 500)}), group("cache.go", {item("/g", 5)})},
         -10,
         {{"caches", 5, 1, S::seguro}},
         5,
         0},
    };
    // In the zero-byte case, the 0-byte trash item still claims /h/.Trash, which blocks old.zip
    // (50), and still counts as an item, so system shows 8 bytes over 2 items. In the safety case,
    // apps.unused is covered by /h/.npm, so the apps row takes revisar from discover.appSupport
    // alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConsultantBreakdown breakdown = ConsultantBreakdown::build(c.groups, c.used);
        expectRows(breakdown, c.rows);
        EXPECT_EQ(breakdown.explainedBytes, c.explained);
        EXPECT_EQ(breakdown.unexplainedBytes, c.unexplained);
        EXPECT_EQ(breakdown.totalUsedBytes, c.used);
    }
}

namespace {

// An item holding hard-linked files: (inode, bytes, links, links inside it) each.
ScannableItem linkedItem(const QString& path, qint64 size, std::vector<std::array<qint64, 4>> files)
{
    ScannableItem made = item(path, size);
    std::vector<LinkedFile> linked;
    for (const auto& [inode, bytes, links, inside] : files) {
        // Every file gets the same leading field, 1, so two entries with equal inodes stand for
        // one file.
        linked.push_back({1, quint64(inode), bytes, quint32(links), quint32(inside)});
    }
    made.linkedFiles = LinkedFiles(std::move(linked));
    return made;
}

}  // namespace

// A package store whose 60-byte file is linked into two projects, and a pip cache whose 30-byte
// file is also linked from Documents: a category counts each of its files once, the explained
// total counts each file once, and a category tells how much other categories count too.
TEST(ConsultantBreakdown, AHardLinkedFileCountsOnceInACategoryAndOnceInTheExplainedTotal)
{
    // The store holds one of the 60-byte file's 3 links, and each app holds another. So each app's
    // 70 bytes are its own 10 plus the shared 60.
    const auto store = linkedItem("/h/.local/share/pnpm/store", 100, {{1, 60, 3, 1}});
    const auto app1 = linkedItem("/h/code/app1/node_modules", 70, {{1, 60, 3, 1}});
    const auto app2 = linkedItem("/h/code/app2/node_modules", 70, {{1, 60, 3, 1}});
    const auto pip = linkedItem("/h/.cache/pip", 50, {{2, 30, 2, 1}});
    // The yarn file has 2 links and both lie inside the yarn folder, so none of it is reached from
    // elsewhere.
    const auto yarn = linkedItem("/h/.cache/yarn", 40, {{3, 20, 2, 2}});
    struct Shown {
        QString id;
        qint64 bytes;
        qint64 shared;
    };
    struct Case {
        const char* name;
        std::vector<CleanupGroup> groups;
        std::vector<Shown> rows;
        qint64 explained;
    };
    // Traces: the two apps alone give 10 + 10 + 60 = 80. With the store, each category counts the
    // 60 once and reports it as shared, while the explained total counts it once overall: 100 + 10
    // + 10. In the last case, the trash item under the store is covered and adds nothing, leaving
    // 100 + 10 = 110.
    const Case cases[] = {
        {"a file linked into two projects counts once in their category",
         {group("project.artifacts", {app1, app2})},
         {{"nodejs", 70 + 10, 0}},
         80},
        {"categories reaching one file each count it and say so; the total counts it once",
         {group("cache.pnpm", {store}), group("project.artifacts", {app1, app2})},
         {{"caches", 100, 60}, {"nodejs", 80, 60}},
         100 + 10 + 10},
        {"a file linked from outside the list counts as its item counts it",
         {group("cache.pip", {pip})},
         {{"caches", 50, 0}},
         50},
        {"two links of one file inside one cache count once",
         {group("cache.yarn", {yarn}), group("cache.pip", {pip})},
         {{"caches", 90, 0}},
         90},
        {"everything",
         {group("cache.pnpm", {store}), group("cache.pip", {pip}), group("project.artifacts", {app1, app2})},
         {{"caches", 150, 60}, {"nodejs", 80, 60}},
         170},
        {"an item inside one another category counted adds nothing, its links neither",
         {group("cache.pnpm", {store}),
          group("trash", {linkedItem("/h/.local/share/pnpm/store/v3", 80, {{1, 60, 3, 1}})}),
          group("project.artifacts", {app1})},
         {{"caches", 100, 60}, {"nodejs", 70, 60}},
         110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConsultantBreakdown breakdown = ConsultantBreakdown::build(c.groups, 1000);
        ASSERT_EQ(breakdown.categories.size(), c.rows.size());
        for (std::size_t at = 0; at < c.rows.size(); ++at) {
            const auto& summary = breakdown.categories[at];
            SCOPED_TRACE(summary.category.id.toStdString());
            EXPECT_EQ(summary.category.id, c.rows[at].id);
            EXPECT_EQ(summary.totalBytes, c.rows[at].bytes);
            EXPECT_EQ(summary.sharedBytes, c.rows[at].shared);
        }
        EXPECT_EQ(breakdown.explainedBytes, c.explained);
        EXPECT_EQ(breakdown.unexplainedBytes, 1000 - c.explained);
        // The explained total is the found figure's rule over the counted items.
        EXPECT_EQ(breakdown.explainedBytes, GroupConsolidation::distinctBytes(c.groups));
    }
}

TEST(ConsultantBreakdown, SummaryListsEveryGroupOfItsCategoryInTableOrder)
{
    const CleanupGroup yarn = group("cache.yarn", {item("/h/yarn", 10)});
    const CleanupGroup npm = group("cache.npm", {item("/h/yarn/npm", 10)});  // covered: contributes nothing
    const CleanupGroup discover = group("discover.caches", {item("/h/other", 1)});
    const ConsultantBreakdown breakdown = ConsultantBreakdown::build({yarn, npm, discover}, 100);
    ASSERT_EQ(breakdown.categories.size(), 1u);
    const auto& summary = breakdown.categories[0];
    // The summary's category compares equal to the table entry for "caches".
    EXPECT_EQ(summary.category, *ConsultantCategory::withID("caches"));
    // All three groups are listed, in table order, including one whose item adds no bytes.
    EXPECT_EQ(summary.groups, (std::vector<CleanupGroup>{discover, npm, yarn}));
    // discover.caches is counted first, so yarn's folder is still free; npm's lies inside it.
    EXPECT_EQ(summary.totalBytes, 11);
    // Two of the three items count, 10 + 1 bytes. The yarn folder and the folder inside it share
    // one place, so only one of them adds.
    EXPECT_EQ(summary.itemCount, 2);
}

TEST(ConsultantBreakdown, EveryCategoryAndBucketHasTextsInBothCatalogs)
{
    std::vector<QString> keys;
    for (const auto& category : ConsultantCategory::table()) {
        const QString key = LocalizedTitles::consultantCategoryKey(category.id);
        keys.push_back("consultant.category." + key + ".title");
        keys.push_back("consultant.category." + key + ".explanation");
    }
    // Only the title keys of the placeholder buckets are used, built here for a home at "/h" with
    // an empty second argument.
    for (const auto& bucket : StorageInventoryService::placeholderBuckets(Locations(HomePlaces::at("/h"), {})))
        keys.push_back(bucket.titleKey);
    keys.push_back(StorageInventoryService::systemBucket({}, 0)->titleKey);
    keys.push_back(LocalizedStrings::volumeDefaultName);

    for (const char* language : {"en", "pt-BR"}) {
        SCOPED_TRACE(language);
        const auto catalog =
            Localization::readCatalog(Localization::resourcesDirectory() + "/strings/" + language + ".json");
        // ASSERT_TRUE inside the TEST body ends the whole test, so a missing catalog for "en"
        // leaves "pt-BR" unchecked.
        ASSERT_TRUE(catalog.has_value());
        for (const QString& key : keys) {
            SCOPED_TRACE(key.toStdString());
            const auto found = catalog->find(key);
            // The first missing key likewise ends the test, so later keys and the other language
            // go unchecked.
            ASSERT_NE(found, catalog->end());
            EXPECT_FALSE(found->second.isEmpty());
        }
    }
}
