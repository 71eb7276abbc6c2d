/*
 * Checks the fixed table of consultant categories: its order and contents, exact lookup by id, and
 * field-by-field equality of categories, summaries and breakdowns. The last test loads each
 * language's catalog from the resources directory as an override. It then checks the title and
 * explanation of the category that claims project artifacts, and clears the override before
 * returning.
 */
#include "model/ConsultantCategory.h"
#include "model/Localization.h"
#include "model/LocalizedTitles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vessa;

namespace {

// Builds a group in the caches section whose id and title are the same text; every other field is
// left at its default.
CleanupGroup group(const QString& id)
{
    CleanupGroup made;
    made.id = id;
    made.title = id;
    made.section = CleanupSection::caches();
    return made;
}

}  // namespace

TEST(ConsultantCategory, TableHoldsTheTenCategoriesInClaimOrder)
{
    std::vector<QString> ids;
    for (const auto& category : ConsultantCategory::table()) ids.push_back(category.id);
    // There are ten ids, listed in the order table() yields them.
    const std::vector<QString> expected = {"xcode-builds", "simulators", "nodejs", "swift-apple", "containers-vms",
                                           "caches",       "system",     "apps",   "backups",     "downloads"};
    EXPECT_EQ(ids, expected);

    const auto caches = ConsultantCategory::withID("caches");
    ASSERT_TRUE(caches.has_value());
    EXPECT_EQ(caches->section, CleanupSection::caches());
    // The caches category claims 18 probes, starting with discover.caches and ending with
    // cache.jetbrains.
    EXPECT_EQ(caches->probeIDs.size(), 18u);
    EXPECT_EQ(caches->probeIDs.front(), "discover.caches");
    EXPECT_EQ(caches->probeIDs.back(), "cache.jetbrains");
    // The backups category sits in the apps section, so a category's section is not derived from
    // its id.
    EXPECT_EQ(ConsultantCategory::withID("backups")->section, CleanupSection::apps());
    EXPECT_EQ(ConsultantCategory::withID("system")->probeIDs, (std::vector<QString>{"logs.stale", "trash"}));
}

TEST(ConsultantCategory, FindsByExactIdOnly)
{
    struct Case {
        const char* id;
        bool found;
    };
    // Lookup is exact: a different case, a trailing space or the empty string finds nothing.
    const Case cases[] = {{"caches", true}, {"Caches", false}, {"caches ", false}, {"", false}, {"swift-apple", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto category = ConsultantCategory::withID(c.id);
        EXPECT_EQ(category.has_value(), c.found);
        if (category) {
            EXPECT_EQ(category->id, c.id);
        }
    }
}

TEST(ConsultantCategory, EqualityComparesEveryField)
{
    const ConsultantCategory base = *ConsultantCategory::withID("nodejs");
    ConsultantCategory otherSortIndex = base;
    // Changing only the sort index, or below only the section title, is enough to make the
    // categories unequal.
    otherSortIndex.section.sortIndex = 4;
    ConsultantCategory otherSectionTitle = base;
    otherSectionTitle.section.title = "development";
    ConsultantCategory reorderedIDs = *ConsultantCategory::withID("containers-vms");
    // This relies on containers-vms having at least two probes; the same ids in another order
    // compare unequal.
    std::swap(reorderedIDs.probeIDs[0], reorderedIDs.probeIDs[1]);

    EXPECT_EQ(base, ConsultantCategory(base));
    EXPECT_NE(base, otherSortIndex);
    EXPECT_NE(base, otherSectionTitle);
    EXPECT_NE(*ConsultantCategory::withID("containers-vms"), reorderedIDs);
}

TEST(ConsultantCategory, SummariesAndBreakdownsCompareInOrder)
{
    const ConsultantCategorySummary summary{
        *ConsultantCategory::withID("caches"), 10, 2, Safety::revisar, {group("cache.npm"), group("cache.yarn")}};
    ConsultantCategorySummary swapped = summary;
    std::swap(swapped.groups[0], swapped.groups[1]);
    ConsultantCategorySummary riskier = summary;
    riskier.aggregatedSafety = Safety::risco;
    EXPECT_NE(summary, swapped);
    EXPECT_NE(summary, riskier);

    // Raising only totalUsedBytes from 100 to 101 breaks equality, and so does a summary whose
    // groups are swapped.
    const ConsultantBreakdown breakdown{{summary}, 90, 10, 100};
    ConsultantBreakdown otherUsed = breakdown;
    otherUsed.totalUsedBytes = 101;
    EXPECT_EQ(breakdown, ConsultantBreakdown(breakdown));
    EXPECT_NE(breakdown, otherUsed);
    EXPECT_NE(breakdown, (ConsultantBreakdown{{swapped}, 90, 10, 100}));
}

// Project output pools every kind of build folder and dependency (a Rust target, a Gradle
// build, node_modules): its opportunity says so, not the name of one ecosystem.
TEST(ConsultantCategory, ProjectOutputIsTitledByWhatItHolds)
{
    // Finds the category whose probe list is exactly the single "project.artifacts"; the ASSERT
    // stops the test if no category claims it.
    const auto claiming = std::find_if(ConsultantCategory::table().begin(), ConsultantCategory::table().end(),
                                       [](const ConsultantCategory& category) {
                                           return category.probeIDs == std::vector<QString>{"project.artifacts"};
                                       });
    ASSERT_NE(claiming, ConsultantCategory::table().end());
    struct Case {
        const char* language;
        const char* title;
        const char* explanation;
    };
    const Case cases[] = {
        {"en", "Project builds and dependencies",
         "Build output and dependencies inside your software projects (Rust, Gradle, Node.js and others), restored "
         "by a new build or install."},
        {"pt-BR", "Builds e dependências de projetos",
         "Saídas de build e dependências dentro dos seus projetos de software (Rust, Gradle, Node.js e outros), "
         "restauradas por um novo build ou instalação."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Replaces the catalog with the language's JSON file, so the title lookups below read that
        // language's strings.
        Localization::setCatalogOverride(
            Localization::readCatalog(Localization::resourcesDirectory() + "/strings/" + c.language + ".json"));
        EXPECT_EQ(LocalizedTitles::consultantCategoryTitle(claiming->id), QString::fromUtf8(c.title));
        EXPECT_EQ(LocalizedTitles::consultantCategoryExplanation(claiming->id), QString::fromUtf8(c.explanation));
    }
    // Clears the override so other tests don't run against the last language loaded here.
    Localization::setCatalogOverride(std::nullopt);
}
