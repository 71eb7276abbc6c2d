/*
 * Checks the byte totals that GroupConsolidation computes over cleanup groups. A path nested
 * inside another listed path is freed with it, so it must not be counted again.
 */
#include "engine/GroupConsolidation.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vessa;

namespace {

ScannableItem item(const QString& url, qint64 size)
{
    // Uses the path as id, url and display path, marks the item a directory, and keys enrichment
    // by url.
    return ScannableItem{url, url.section('/', -1), url, size, true, EnrichmentKey{"url:" + url}, std::nullopt, {}};
}

CleanupGroup group(const QString& id, std::vector<ScannableItem> items)
{
    CleanupGroup g;
    g.id = id;
    g.title = id;
    g.section = CleanupSection::caches();
    g.items = std::move(items);
    return g;
}

}  // namespace

// Worked cases: /h/a at 10 holds /h/a/b at 4, so the total is 10, not 14. /h/ab and /h/a-b only
// share a prefix, so they add 10+3+2=15. A path listed twice counts once at its larger size, 9. A
// sum that would pass the qint64 maximum stays at the maximum.
TEST(GroupConsolidationBytes, EachPlaceCountsOnce)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    struct Case {
        const char* name;
        std::vector<CleanupGroup> groups;
        qint64 bytes;
    };
    const Case cases[] = {
        {"no groups", {}, 0},
        {"a folder and an item inside it in two groups",
         {group("discover.misc", {item("/h/a", 10)}), group("cache.npm", {item("/h/a/b", 4)})},
         10},
        {"the inner item listed first", {group("one", {item("/h/a/b/c", 4), item("/h/a", 10)})}, 10},
        {"a trailing slash names the same folder",
         {group("one", {item("/h/a/", 10)}), group("two", {item("/h/a/b/", 4)})},
         10},
        {"a sibling that only starts alike",
         {group("one", {item("/h/a", 10), item("/h/ab", 3), item("/h/a-b", 2)})},
         15},
        {"listed twice: the larger size once", {group("one", {item("/h/x", 7)}), group("two", {item("/h/x", 9)})}, 9},
        {"sums held at the limit", {group("one", {item("/h/x", max), item("/h/y", 5)})}, max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupConsolidation::distinctBytes(c.groups), c.bytes);
    }
}

// Only selected ids count, and a selected item inside a selected folder adds nothing: /h/a with
// /h/a/b gives 10. /h/a/b with /h/c gives 4+1=5, and an unknown id adds 0.
TEST(GroupConsolidationBytes, SelectedItemsInsideSelectedFoldersAreFreedWithThem)
{
    const std::vector<CleanupGroup> groups = {
        group("discover.misc", {item("/h/a", 10), item("/h/c", 1)}),
        group("cache.npm", {item("/h/a/b", 4)}),
    };
    struct Case {
        const char* name;
        QSet<FileUrl> selected;
        qint64 bytes;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"folder and inner item", {"/h/a", "/h/a/b"}, 10},
        {"the inner item alone", {"/h/a/b", "/h/c"}, 5},
        {"unknown ids", {"/h/nothing"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupConsolidation::selectedBytes(groups, c.selected), c.bytes);
    }
}
