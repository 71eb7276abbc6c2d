/*
 * Tests the path heuristics that place pending review items into cleanup categories before any
 * model is asked. reviewCategoryForPath is checked against paths for each category and against
 * boundary cases: a bare category root, a neighbouring folder name, relative and empty paths,
 * letter case, dot segments and Unicode case folding. heuristicReviewPatch and
 * partitionPendingReviewItems run against a fixed lookup from ReviewTestSupport. Whether that
 * lookup knows the matched category decides between a patch and leaving the item for the model.
 * The last test ties the heuristic table to the probe registry's group metadata.
 */
#include "ai/ReviewPromotionHeuristics.h"
#include "ai/ReviewTestSupport.h"
#include "probes/ProbeRegistry.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

using namespace test::review;
namespace H = ReviewPromotionHeuristics;

class ReviewHeuristics : public ::testing::Test {};

TEST_F(ReviewHeuristics, PlacesPathsByTheFirstMatchingRow)
{
    struct Case {
        const char* path;
        const char* group;  // nullptr: none
    };
    // A path that is exactly a category folder, with or without a trailing slash, gets no group;
    // only entries beneath it do, and Logsx does not count as Logs. Upper-case paths still match,
    // and "..", "." and doubled slashes are resolved first. Fragments match anywhere in the path,
    // as the Downloads case shows. The npm path under _logs/library/logs lands in logs.stale, so
    // an earlier row beats a later one. A path that starts with neither ~ nor / gets no group.
    const Case cases[] = {
        {"~/Library/Logs/DiagnosticReports/x.crash", "logs.stale"},
        {"~/Library/Logs", nullptr},
        {"~/Library/Logs/", nullptr},
        {"~/Library/Logsx/y", nullptr},
        {"~/Library/Logs/Homebrew/x", "logs.stale"},
        {"/USERS/ANA/LIBRARY/LOGS/x", "logs.stale"},
        {"~/.Trash", nullptr},
        {"~/.Trash/old.zip", "trash"},
        {"~/Library/Caches/Homebrew/downloads", "cache.homebrew"},
        {"/usr/local/var/homebrew/caches/x", "cache.homebrew"},
        {"/opt/myvar/homebrew/cache", "cache.homebrew"},
        {"~/Library/Caches/org.swift.swiftpm/repositories", "cache.swiftpm"},
        {"~/Library/Caches/JetBrains/IntelliJIdea2025.1", "cache.jetbrains"},
        {"~/Library/Caches/CocoaPods/Pods", "cache.cocoapods"},
        {"~/.m2/repository/org", "cache.maven"},
        {"~/.npm/_cacache/index-v5", "cache.npm"},
        {"~/.npm/_npx/1", "cache.npm"},
        {"~/.npm", nullptr},
        {"~/.npm/_logs/library/logs/x", "logs.stale"},
        {"~/Library/pnpm/store", "cache.pnpm"},
        {"~/code/app/.pnpm-store/v3", "cache.pnpm"},
        {"~/code/x.pnpm-store", "cache.pnpm"},
        {"~/Library/Caches/other/../Yarn/cache", "cache.yarn"},
        {"~/Library/Caches/./yarn//v6/", "cache.yarn"},
        {"~/Library/Caches/pip", "cache.pip"},
        {"~/Library/Caches/pipenv", "cache.pip"},
        {"~/Library/Caches/pypoetry", "cache.poetry"},
        {"~/.cache/pypoetry/virtualenvs", "cache.poetry"},
        {"~/.gradle/caches/modules-2", "cache.gradle"},
        {"~/.gradle/wrapper", nullptr},
        {"~/.cargo/registry/src", "cache.cargo"},
        {"~/.cargo/git", "cache.cargo"},
        {"~/Library/Caches/go-build/aa", "cache.go"},
        {"~/go/pkg/mod/cache", "cache.go"},
        {"~/go/p\u212Ag/mod/cache", "cache.go"},  // the Kelvin sign lower-cases to "k"
        {"~/L\u0130brary/Logs/x", nullptr},       // dotted capital I lower-cases to "i" and a dot
        {"~/.cache/uv/wheels", "cache.uv"},
        {"~/.local/share/uv/cache", "cache.uv"},
        {"~/.bun/install/cache", "cache.bun"},
        {"~/.nuget/packages/newtonsoft.json", "cache.nuget"},
        {"~/Downloads/library/caches/yarn", "cache.yarn"},
        {"~/Library/Caches/com.example.browser", nullptr},
        {"Library/Logs/x", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A nullptr group means the call must return nullopt, not an empty string.
        const std::optional<QString> expected =
            c.group ? std::optional<QString>(QString::fromUtf8(c.group)) : std::nullopt;
        EXPECT_EQ(H::reviewCategoryForPath(QString::fromUtf8(c.path)), expected);
    }
}

TEST_F(ReviewHeuristics, PromotesIntoTheCategoryOrMovesThereFromAnotherGroup)
{
    // The lookup knows the npm category and the discover group but not trash, so a trash path
    // cannot be placed even though it matches a row.
    const auto lookup = lookupOf({QStringLiteral("cache.npm"), QStringLiteral("discover.caches")});
    const QString npm = QStringLiteral("/Users/ana/.npm/_cacache");
    const QString trash = QStringLiteral("/Users/ana/.Trash/a");
    struct Case {
        const char* label;
        PendingReviewItem item;
        std::optional<ReviewPatch> patch;
    };
    // An item already in its category, or with no group at all, is promoted; an item in another
    // known group is reclassified out of it. Every expected patch uses size 1000, which is the
    // size pending gives by default.
    const Case cases[] = {
        {"already in the category", pending(QStringLiteral("0"), npm, QStringLiteral("cache.npm")),
         promoted(npm, 1000, QStringLiteral("cache.npm"))},
        {"in another group", pending(QStringLiteral("0"), npm, QStringLiteral("discover.caches")),
         reclassified(npm, 1000, QStringLiteral("discover.caches"), QStringLiteral("cache.npm"))},
        {"loose candidate", pending(QStringLiteral("0"), npm), promoted(npm, 1000, QStringLiteral("cache.npm"))},
        {"category the table lacks", pending(QStringLiteral("0"), trash, QStringLiteral("discover.caches")),
         std::nullopt},
        {"no matching row", pending(QStringLiteral("0"), QStringLiteral("/Users/ana/Music/x")), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(H::heuristicReviewPatch(c.item, lookup), c.patch);
    }

    // The patch's item is built from the URL: the probe's name, key and label are not carried over.
    PendingReviewItem named =
        pending(QStringLiteral("4"), npm + QStringLiteral("/"), QStringLiteral("discover.caches"));
    named.path = npm;
    const auto patch = H::heuristicReviewPatch(named, lookup);
    ASSERT_TRUE(patch);
    const auto& moved = std::get<ReviewPatch::Reclassify>(patch->change);
    EXPECT_EQ(moved.item.name, QStringLiteral("_cacache"));
    EXPECT_EQ(moved.item.url, npm + QStringLiteral("/"));
    EXPECT_EQ(moved.item.enrichmentKey.rawValue, QStringLiteral("url:") + npm);
    EXPECT_FALSE(moved.item.displayLabel);
}

TEST_F(ReviewHeuristics, LeavesUnplacedItemsForTheModelInOrder)
{
    const auto lookup = lookupOf({QStringLiteral("cache.pip"), QStringLiteral("trash")});
    // Item 3 sits in discover.caches, yet its trash path wins and it is reclassified. Items 0 and
    // 2 match no row. Item 4 matches a row whose category this lookup lacks.
    const std::vector<PendingReviewItem> items = {
        pending(QStringLiteral("0"), QStringLiteral("/Users/ana/Movies/big")),
        pending(QStringLiteral("1"), QStringLiteral("/Users/ana/Library/Caches/pip")),
        pending(QStringLiteral("2"), QStringLiteral("/Users/ana/Documents/old")),
        pending(QStringLiteral("3"), QStringLiteral("/Users/ana/.Trash/x"), QStringLiteral("discover.caches")),
        pending(QStringLiteral("4"), QStringLiteral("/Users/ana/.npm/_cacache")),  // the table lacks cache.npm
    };
    const auto [patches, left] = H::partitionPendingReviewItems(items, lookup);
    const std::vector<ReviewPatch> expectedPatches = {
        promoted(QStringLiteral("/Users/ana/Library/Caches/pip"), 1000, QStringLiteral("cache.pip")),
        reclassified(QStringLiteral("/Users/ana/.Trash/x"), 1000, QStringLiteral("discover.caches"),
                     QStringLiteral("trash")),
    };
    EXPECT_EQ(patches, expectedPatches);
    // Unplaced items come back in their input order, and placed ones yield patches in input order
    // too.
    EXPECT_EQ(left, (std::vector<PendingReviewItem>{items[0], items[2], items[4]}));

    // An empty input yields two empty lists.
    const auto [noPatches, nothingLeft] = H::partitionPendingReviewItems({}, lookup);
    EXPECT_TRUE(noPatches.empty());
    EXPECT_TRUE(nothingLeft.empty());
}

TEST_F(ReviewHeuristics, EveryCategoryIsAGroupOfTheRegistry)
{
    const auto& table = ProbeRegistry::groupMetadataByID();
    const auto lookup = H::registryGroupMetadata();
    // Pins the row count at 18, so adding or removing a row means updating this test.
    ASSERT_EQ(H::categoryTable().size(), 18u);
    for (const H::CategoryRow& row : H::categoryTable()) {
        SCOPED_TRACE(row.groupID);
        const QString id = QString::fromLatin1(row.groupID);
        ASSERT_TRUE(table.contains(id));
        // registryGroupMetadata must return exactly the registry's entry for each category id.
        EXPECT_EQ(lookup(id), table.at(id));
        // Each fragment must already equal its lower-cased form, which agrees with the upper-case
        // paths above still matching.
        for (const char* fragment : row.fragments)
            EXPECT_EQ(QString::fromLatin1(fragment), QString::fromLatin1(fragment).toLower());
    }
    // Unknown and empty ids both give nullopt.
    EXPECT_FALSE(lookup(QStringLiteral("cache.nope")));
    EXPECT_FALSE(lookup(QString()));
}

}  // namespace
}  // namespace vessa
