#include "model/CleanupGroup.h"
#include "model/Safety.h"

#include <gtest/gtest.h>

using namespace vessa;

namespace {

ScannableItem item(const QString& path, qint64 size, const QString& key)
{
    return {path, path.section('/', -1), path, size, true, {key}, std::nullopt};
}

}  // namespace

TEST(Safety, ParsesOnlyItsThreeExactStrings)
{
    EXPECT_EQ(safetyFromRawValue("seguro"), Safety::seguro);
    EXPECT_EQ(safetyFromRawValue("revisar"), Safety::revisar);
    EXPECT_EQ(safetyFromRawValue("risco"), Safety::risco);
    for (const char* bad : {"Seguro", "", "safe", "seguro "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(safetyFromRawValue(bad).has_value());
    }
    EXPECT_EQ(safetyRawValue(Safety::revisar), "revisar");
}

TEST(Safety, HighestWinsInDeclarationOrder)
{
    EXPECT_EQ(maxSafety(Safety::seguro, Safety::revisar), Safety::revisar);
    EXPECT_EQ(maxSafety(Safety::risco, Safety::revisar), Safety::risco);
    EXPECT_LT(Safety::seguro, Safety::revisar);
}

TEST(CleanupSection, EqualityIncludesTitleAndColoursFollowTheTable)
{
    EXPECT_NE((CleanupSection{"system", "system", 0}), CleanupSection::system());
    EXPECT_EQ((CleanupSection{"system", "System", 0}), CleanupSection::system());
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
    two.items = {b, a};
    EXPECT_NE(one, two);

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
    const auto replaced = group.replacingItems({});
    EXPECT_TRUE(replaced.items.empty());
    EXPECT_EQ(replaced.subtitle, "2 items");
    EXPECT_EQ(replaced.id, "x");
}
