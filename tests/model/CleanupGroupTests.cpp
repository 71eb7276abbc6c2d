/*
 * Checks the model's value types: Safety's parsing from raw strings and its ordering,
 * CleanupSection equality and accent colours, CleanupGroup deep equality and item replacement, and
 * ScannableItem construction from a path. The last test builds items with atPath, whose key, url
 * and name share one block of characters. It checks that changing any one field of a copy leaves
 * the original and the copy's other fields as they were. Each test builds its own values, so
 * nothing passes from one test to another.
 */
#include "model/CleanupGroup.h"
#include "model/Safety.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vessa;

namespace {

// Builds an item whose id and url are both the path and whose name is the text after the last '/',
// with flag true and the given key; for example "/h/a" gives the name "a".
ScannableItem item(const QString& path, qint64 size, const QString& key)
{
    return {path, path.section('/', -1), path, size, true, {key}, std::nullopt, {}};
}

}  // namespace

TEST(Safety, ParsesOnlyItsThreeExactStrings)
{
    EXPECT_EQ(safetyFromRawValue("seguro"), Safety::seguro);
    EXPECT_EQ(safetyFromRawValue("revisar"), Safety::revisar);
    EXPECT_EQ(safetyFromRawValue("risco"), Safety::risco);
    // Parsing is exact: a capital letter, a trailing space, the empty string and an English word
    // all give no value.
    for (const char* bad : {"Seguro", "", "safe", "seguro "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(safetyFromRawValue(bad).has_value());
    }
    EXPECT_EQ(safetyRawValue(Safety::revisar), "revisar");
}

TEST(Safety, HighestWinsInDeclarationOrder)
{
    // The larger value is the one declared later, seguro before revisar before risco, as the
    // EXPECT_LT confirms.
    EXPECT_EQ(maxSafety(Safety::seguro, Safety::revisar), Safety::revisar);
    EXPECT_EQ(maxSafety(Safety::risco, Safety::revisar), Safety::risco);
    EXPECT_LT(Safety::seguro, Safety::revisar);
}

TEST(CleanupSection, EqualityIncludesTitleAndColoursFollowTheTable)
{
    // These sections differ only in the title's case, so a title mismatch alone is enough to break
    // equality.
    EXPECT_NE((CleanupSection{"system", "system", 0}), CleanupSection::system());
    EXPECT_EQ((CleanupSection{"system", "System", 0}), CleanupSection::system());
    // Apps and caches share one accent colour, and an empty id falls back to VessaMuted.
    EXPECT_EQ(CleanupSection::accentColor("apps"), CleanupSection::accentColor("caches"));
    EXPECT_EQ(CleanupSection::accentColor(""), NamedColor::VessaMuted);
    EXPECT_EQ(CleanupSection::accentColor("installers"), NamedColor::VessaSlate);
}

TEST(CleanupGroup, EqualityIsDeepAndOrdered)
{
    const auto a = item("/h/a", 5, "url:/h/a");
    const auto b = item("/h/b", 9, "url:/h/b");
    CleanupGroup one;
    one.id = "x";
    one.items = {a, b};
    CleanupGroup two = one;
    EXPECT_EQ(one, two);
    // The same two items in reverse order make the groups unequal, so items compare position by
    // position.
    two.items = {b, a};
    EXPECT_NE(one, two);

    // Only the key differs here, and that alone is enough to make the items unequal.
    auto sameUrlOtherKey = a;
    sameUrlOtherKey.enrichmentKey = {"bundle:a"};
    EXPECT_NE(a, sameUrlOtherKey);
}

TEST(CleanupGroup, ReplacingItemsKeepsSubtitle)
{
    CleanupGroup group;
    group.id = "x";
    group.subtitle = "2 items";
    group.items = {item("/h/a", 5, "url:/h/a")};
    // The copy takes the new items but keeps id and subtitle, even when the subtitle no longer
    // matches the item count.
    const auto replaced = group.replacingItems({});
    EXPECT_TRUE(replaced.items.empty());
    EXPECT_EQ(replaced.subtitle, "2 items");
    EXPECT_EQ(replaced.id, "x");
}

TEST(ScannableItem, AtPathNamesTheItemAfterItsLastComponent)
{
    struct Case {
        const char* path;
        const char* key;
        const char* name;
    };
    // A trailing slash is dropped from the name, "/" gives an empty name and a path without a
    // slash names itself. The key is kept verbatim whether prefixed, empty or the bare path.
    const Case cases[] = {
        {"/home/u/.cache/pip", "url:/home/u/.cache/pip", "pip"},
        {"/home/u/.cache/pip", "bundle:pip", "pip"},
        {"/home/u/Downloads/", "url:/home/u/Downloads/", "Downloads"},
        {"/home/u/x", "", "x"},
        {"/home/u/x", "/home/u/x", "x"},
        {"/", "url:/", ""},
        {"loose", "url:loose", "loose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ScannableItem item = ScannableItem::atPath(c.path, 7, true, EnrichmentKey{c.key});
        EXPECT_EQ(item.id, c.path);
        EXPECT_EQ(item.url, c.path);
        EXPECT_EQ(item.name, c.name);
        EXPECT_EQ(item.enrichmentKey.rawValue, c.key);
        EXPECT_EQ(item, (ScannableItem{c.path, c.name, c.path, 7, true, {c.key}, std::nullopt, {}}));
    }
}

TEST(ScannableItem, SharedCharactersNeverCarryAChangeToAnotherItemOrField)
{
    const QString path = QStringLiteral("/home/u/projects/app/node_modules");
    const ScannableItem original = ScannableItem::atPath(path, 10, true, EnrichmentKey{"url:" + path});
    // One block of characters: the path and the name are tails of the key.
    EXPECT_EQ(original.url.constData(), original.enrichmentKey.rawValue.constData() + 4);
    // The name starts path.size() - 12 characters into the url, 12 being the length of
    // "node_modules".
    EXPECT_EQ(original.name.constData(), original.url.constData() + path.size() - 12);

    const auto unchanged = [&](const ScannableItem& item) {
        EXPECT_EQ(item.id, path);
        EXPECT_EQ(item.url, path);
        EXPECT_EQ(item.name, "node_modules");
        EXPECT_EQ(item.enrichmentKey.rawValue, "url:" + path);
    };
    // The changes include in-place writes and edits that change length (prepend, replace, chop,
    // clear), and between them touch every shared field.
    const std::function<void(ScannableItem&)> changes[] = {
        [](ScannableItem& item) { item.name[0] = QLatin1Char('N'); },
        [](ScannableItem& item) { item.name.prepend(QStringLiteral("my ")); },
        [](ScannableItem& item) { item.url[1] = QLatin1Char('H'); },
        [](ScannableItem& item) { item.url.replace(QStringLiteral("app"), QStringLiteral("web")); },
        [](ScannableItem& item) { item.id.chop(3); },
        [](ScannableItem& item) { item.enrichmentKey.rawValue[0] = QLatin1Char('U'); },
        [](ScannableItem& item) { item.enrichmentKey.rawValue.clear(); },
    };
    for (std::size_t index = 0; index < std::size(changes); ++index) {
        SCOPED_TRACE(index);
        // The copy shares its block with the original, while changed is built fresh. If copy
        // equals changed, the edit reached only the field it targeted.
        ScannableItem copy = original;
        ScannableItem changed = ScannableItem::atPath(path, 10, true, EnrichmentKey{"url:" + path});
        changes[index](copy);
        changes[index](changed);
        unchanged(original);
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy, changed);
    }
    // The key going first leaves the path and name whole: they keep the block alive.
    ScannableItem alone = ScannableItem::atPath(path, 10, true, EnrichmentKey{"url:" + path});
    // Resetting the key drops its hold on the block, so prepending to the name below must not
    // write over the url characters that sit before the name.
    alone.enrichmentKey = EnrichmentKey{};
    EXPECT_EQ(alone.url, path);
    EXPECT_EQ(alone.name, "node_modules");
    alone.name.prepend(QStringLiteral("the "));
    EXPECT_EQ(alone.name, "the node_modules");
    EXPECT_EQ(alone.url, path);
    // The name left as the block's only holder may grow into the characters before it.
    ScannableItem last = ScannableItem::atPath(path, 10, true, EnrichmentKey{"url:" + path});
    // After the move and the reset, the name holds the block alone, and prepending "npm " must
    // still give exactly "npm node_modules".
    QString name = std::move(last.name);
    last = ScannableItem{};
    name.prepend(QStringLiteral("npm "));
    EXPECT_EQ(name, "npm node_modules");
}
