// What the cleanup screen and Home read of the list agrees with the list: after a delete, for a
// path listed twice, for groups that are not shown, and while a search is active.
#include "viewmodels/CleanupViewModel.h"

#include "ai/EnrichmentStore.h"

#include "GroupFixtures.h"
#include "ViewModelFakes.h"

#include "probes/ScanProbe.h"

#include <gtest/gtest.h>

namespace vessa::test {
namespace {

QString countSubtitle(const QString& groupID, qint64 count)
{
    GroupMetadata metadata;
    metadata.id = groupID;
    return itemCountSubtitle(metadata, count);
}

TEST(ListFigures, FoundTotalAndCountsFollowWhatADeleteLeft)
{
    ViewModelWorld world;
    const auto a = item("/h/.Trash/a", 10), b = item("/h/.Trash/b", 20), c = item("/h/.Trash/c", 30),
               d = item("/h/.Trash/d", 40);
    auto trash = group("trash", CleanupSection::system(), {a, b, c, d});
    trash.subtitle = countSubtitle("trash", 4);
    auto model = world.makeRestored({trash});
    ASSERT_EQ(model->foundTotalBytes(), 100);

    model->setSelectedItemIDs({a.id, b.id});
    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));

    EXPECT_EQ(model->totalBytes(), 70);
    EXPECT_EQ(model->foundTotalBytes(), 70);
    ASSERT_EQ(model->groups().size(), 1u);
    EXPECT_EQ(Presentation::groupSubtitle(model->groups().front()), countSubtitle("trash", 2));
}

// The confirmation's figure and the freed figure both count a twice-listed path at its larger size.
TEST(ListFigures, TheSheetAndTheFreedFigureAgreeOnATwiceListedPath)
{
    struct Case {
        const char* name;
        qint64 firstSize, secondSize;
    };
    const Case cases[] = {{"smaller first", 100, 300}, {"larger first", 300, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewModelWorld world;
        auto model = world.make();
        model->setGroups({group("downloads.unopened", CleanupSection::downloads(), {item("/h/x", c.firstSize)}),
                          group("downloads.large", CleanupSection::downloads(), {item("/h/x", c.secondSize)})});
        model->setSelectedItemIDs({"/h/x"});
        const auto snapshot = model->selectionSnapshot();
        EXPECT_EQ(snapshot.bytes, 300);
        ASSERT_TRUE(model->deleteSelected(snapshot.ids));
        ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));
        EXPECT_EQ(world.executor->deleted().size(), 1u);
        EXPECT_EQ(model->lastCleanupFreedBytes(), snapshot.bytes);
    }
}

TEST(ListFigures, ItemsOfGroupsThatAreNotShownAreNeitherSelectedNorDeleted)
{
    ViewModelWorld world;
    const auto shown = item("/h/shown", 5), hidden = item("/h/hidden", 0);
    auto model = world.makeRestored({group("cache.npm", CleanupSection::caches(), {shown}, Safety::seguro),
                                     group("trash", CleanupSection::system(), {hidden}, Safety::seguro)});
    EXPECT_EQ(model->selectedItemIDs(), QSet<FileUrl>{shown.id});
    ASSERT_EQ(model->sections().size(), 1u);

    // Even handed a selection that holds it, neither the confirmation nor the delete takes it.
    model->setSelectedItemIDs({shown.id, hidden.id});
    const auto snapshot = model->selectionSnapshot();
    EXPECT_EQ(snapshot.ids, QSet<FileUrl>{shown.id});
    EXPECT_EQ(snapshot.itemCount, 1);
    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));
    ASSERT_EQ(world.executor->deleted().size(), 1u);
    EXPECT_EQ(world.executor->deleted().front().url, shown.url);
}

// While a search is active, a section's toggle selects and clears only what the search shows.
TEST(ListFigures, ASectionToggleActsOnWhatTheSearchShows)
{
    ViewModelWorld world;
    const auto shop = item("/h/src/shop/node_modules", 30), rusty = item("/h/src/rusty/target", 40),
               npm = item("/h/.npm/_cacache", 5);
    auto model = world.make();
    model->setGroups({group("project.artifacts", CleanupSection::development(), {shop, rusty}, Safety::revisar),
                      group("cache.npm", CleanupSection::development(), {npm}, Safety::revisar)});
    model->setSearchText(QStringLiteral("shop"));
    const CleanupSection development = model->groups().front().section;

    ASSERT_EQ(model->sections().size(), 1u);
    EXPECT_EQ(model->itemsInSection(development), std::vector<ScannableItem>{shop});
    model->toggleSection(development);
    EXPECT_EQ(model->selectedItemIDs(), QSet<FileUrl>{shop.id});
    EXPECT_EQ(model->selectionState(model->itemsInSection(development)), TriState::on);

    // Cleared the same way, leaving a choice made before the search alone.
    model->setSearchText(QString());
    model->setSelected(true, npm);
    model->setSearchText(QStringLiteral("shop"));
    model->toggleSection(development);
    EXPECT_EQ(model->selectedItemIDs(), QSet<FileUrl>{npm.id});
}

// What a group row shows as the group's total, read from figures kept between changes: each
// read agrees with the group's own sum through a replaced list, a search, an in-place change and
// two groups of one id.
TEST(ListFigures, GroupTotalsFollowTheListTheSearchAndChangesInPlace)
{
    ViewModelWorld world;
    auto model = world.make();
    const auto expectRowsAgree = [&](const char* when) {
        SCOPED_TRACE(when);
        std::size_t rows = 0;
        for (const auto& entry : model->sections()) {
            for (const auto& shown : entry.groups) {
                EXPECT_EQ(model->groupTotal(shown), Presentation::groupTotal(shown)) << shown.id.toStdString();
                ++rows;
            }
        }
        return rows;
    };
    model->setGroups({group("cache.npm", CleanupSection::caches(), {item("/h/a", 10), item("/h/a/b", 4)}),
                      group("cache.pip", CleanupSection::caches(), {item("/h/shop", 7), item("/h/c", 3)})});
    EXPECT_EQ(expectRowsAgree("first list"), 2u);
    EXPECT_EQ(model->groupTotal(model->groups().front()), 10);

    model->setGroups({group("cache.npm", CleanupSection::caches(), {item("/h/a/b", 4), item("/h/d", 6)})});
    EXPECT_EQ(expectRowsAgree("list replaced"), 1u);
    EXPECT_EQ(model->groupTotal(model->groups().front()), 10);

    model->appendGroup(group("cache.pip", CleanupSection::caches(), {item("/h/shop", 7), item("/h/c", 3)}));
    model->setSearchText(QStringLiteral("shop"));
    EXPECT_EQ(expectRowsAgree("searching"), 1u);
    EXPECT_EQ(model->groupTotal(model->sections().front().groups.front()), 7);
    model->setSearchText(QString());
    EXPECT_EQ(expectRowsAgree("search cleared"), 2u);

    model->replaceGroup(0, group("cache.npm", CleanupSection::caches(), {item("/h/e", 1)}));
    EXPECT_EQ(expectRowsAgree("group replaced in place"), 2u);
    EXPECT_EQ(model->groupTotal(model->groups().front()), 1);

    // Two groups of one id: each row reads its own group's sum.
    model->appendGroup(group("cache.npm", CleanupSection::system(), {item("/h/f", 50)}));
    EXPECT_EQ(expectRowsAgree("two groups of one id"), 3u);
    EXPECT_EQ(model->groupTotal(model->groups().back()), 50);
}

void storeRating(ViewModelWorld& world, const EnrichmentKey& key, Enrichment rating)
{
    EnrichmentEntries entries = world.enrichmentStore()->entries();
    entries.insert_or_assign(key, std::move(rating));
    world.enrichmentStore()->setEntries(std::move(entries));
}

// Each shown group's rating as a row reads it agrees with the rating worked out afresh.
void expectRatingsAgree(const CleanupViewModel& model, const char* when)
{
    SCOPED_TRACE(when);
    const Presentation::Inputs inputs{model.enrichmentStore()->entries(), model.analyzingKeys(),
                                      model.aiDiscoveredURLs()};
    for (const auto& entry : model.sections()) {
        for (const auto& shown : entry.groups) {
            EXPECT_EQ(model.resolvedEnrichmentForGroup(shown), Presentation::resolvedEnrichmentForGroup(shown, inputs))
                << shown.id.toStdString();
        }
    }
}

TEST(ListFigures, GroupRatingsFollowEnrichmentsAnalysisDiscoveriesSearchAndTheList)
{
    ViewModelWorld world;
    const auto a = item("/h/a", 10), b = item("/h/b", 4), c = item("/h/c", 3);
    auto model = world.makeRestored({group("cache.npm", CleanupSection::caches(), {a, b}, Safety::seguro),
                                     group("cache.pip", CleanupSection::caches(), {c}, Safety::revisar)});
    expectRatingsAgree(*model, "restored");
    const auto rating = [&] { return model->resolvedEnrichmentForGroup(model->groups().front()); };
    EXPECT_EQ(rating().safety, Safety::seguro);

    storeRating(world, b.enrichmentKey, enrichment(Safety::risco, "Bee", EnrichmentSource::model, "why"));
    expectRatingsAgree(*model, "an enrichment stored");
    EXPECT_EQ(rating().safety, Safety::risco);
    EXPECT_EQ(rating().reason, "why");
    EXPECT_TRUE(rating().isAIRefined);

    model->insertAnalyzingKey(a.enrichmentKey);
    expectRatingsAgree(*model, "a key analysed");
    EXPECT_TRUE(rating().isAnalyzing);
    model->clearAnalyzingKeys();
    EXPECT_FALSE(rating().isAnalyzing);

    model->insertAIDiscoveredURL(a.id);
    expectRatingsAgree(*model, "an item discovered");
    EXPECT_TRUE(rating().isAIDiscovered);

    // Narrowed by a search, the row rates only the items it shows.
    model->setSearchText(QStringLiteral("/h/a"));
    expectRatingsAgree(*model, "searching");
    ASSERT_EQ(model->sections().front().groups.size(), 1u);
    EXPECT_EQ(model->resolvedEnrichmentForGroup(model->sections().front().groups.front()).safety, Safety::seguro);
    model->setSearchText(QString());

    model->setGroups({group("cache.npm", CleanupSection::caches(), {a}, Safety::seguro)});
    expectRatingsAgree(*model, "list replaced");
    EXPECT_EQ(rating().safety, Safety::seguro);
}

// A delete keeps the ratings of the groups it leaves whole; a group it takes items from is rated
// again over what is left.
TEST(ListFigures, GroupRatingsAfterADeleteRateWhatIsLeft)
{
    ViewModelWorld world;
    const auto a = item("/h/a", 10), risky = item("/h/risky", 4), c = item("/h/c", 3), d = item("/h/d", 2),
               e = item("/h/e", 1);
    auto model = world.make();
    model->setGroups({group("cache.npm", CleanupSection::caches(), {a, risky}, Safety::seguro),
                      group("cache.pip", CleanupSection::caches(), {c}, Safety::seguro),
                      group("cache.yarn", CleanupSection::caches(), {d}, Safety::seguro),
                      group("cache.go", CleanupSection::caches(), {e}, Safety::seguro)});
    storeRating(world, risky.enrichmentKey, enrichment(Safety::risco, "Risky", EnrichmentSource::model, "why"));
    storeRating(world, c.enrichmentKey, enrichment(Safety::revisar, "Sea", EnrichmentSource::model, "look"));
    expectRatingsAgree(*model, "before the delete");
    ASSERT_EQ(model->resolvedEnrichmentForGroup(model->groups().front()).safety, Safety::risco);

    model->setSelected(true, risky);
    model->setSelected(true, d);
    ASSERT_TRUE(model->deleteSelected(QSet<FileUrl>{risky.id, d.id}));
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));
    ASSERT_EQ(model->groups().size(), 3u);
    expectRatingsAgree(*model, "after the delete");
    EXPECT_EQ(model->resolvedEnrichmentForGroup(model->groups()[0]).safety, Safety::seguro)
        << "the item that made the group risky is gone";
    EXPECT_EQ(model->resolvedEnrichmentForGroup(model->groups()[1]).safety, Safety::revisar);
    EXPECT_EQ(model->resolvedEnrichmentForGroup(model->groups()[2]).safety, Safety::seguro);
}

// The restore works the ratings out with the list, over the file's enrichments; a rating
// written while it runs, or a list set meanwhile, makes those stale, and they are not used.
TEST(ListFigures, RatingsWorkedOutByTheRestoreAreDroppedWhenStale)
{
    const auto a = item("/h/a", 10), own = item("/h/own", 5);
    const auto restoredList = std::vector<CleanupGroup>{group("cache.npm", CleanupSection::caches(), {a})};
    {
        SCOPED_TRACE("a rating written while the restore runs");
        ViewModelWorld world;
        world.makeRestored(restoredList);
        auto model = world.makeRestoring();
        storeRating(world, a.enrichmentKey, enrichment(Safety::risco));
        model = ViewModelWorld::restored(std::move(model));
        expectRatingsAgree(*model, "restored");
        EXPECT_EQ(model->resolvedEnrichmentForGroup(model->groups().front()).safety, Safety::risco);
    }
    {
        SCOPED_TRACE("a list set while the restore runs");
        ViewModelWorld world;
        world.makeRestored(restoredList);
        auto model = world.makeRestoring();
        model->setGroups({group("cache.npm", CleanupSection::caches(), {own}, Safety::revisar)});
        model = ViewModelWorld::restored(std::move(model));
        expectRatingsAgree(*model, "restored");
        EXPECT_EQ(model->resolvedEnrichmentForGroup(model->groups().front()).safety, Safety::revisar);
    }
}

// The restore hands its sections over with the list, worked out for a blank search: a search
// typed while it runs leaves them unused, and the sections shown are the search's.
TEST(ListFigures, SectionsWorkedOutByTheRestoreGiveWayToASearchTypedMeanwhile)
{
    const auto shop = item("/h/shop", 10), other = item("/h/other", 5);
    const auto restoredList = std::vector<CleanupGroup>{
        group("cache.npm", CleanupSection::caches(), {shop, other}),
        group("trash", CleanupSection::system(), {item("/h/.Trash/x", 3)}),
    };
    for (const bool searching : {false, true}) {
        SCOPED_TRACE(searching ? "a search typed while the restore runs" : "no search");
        ViewModelWorld world;
        world.makeRestored(restoredList);
        auto model = world.makeRestoring();
        if (searching) model->setSearchText(QStringLiteral("shop"));
        model = ViewModelWorld::restored(std::move(model));
        ASSERT_EQ(model->groups().size(), 2u);
        const Presentation::Inputs inputs{world.enrichmentStore()->entries(), model->analyzingKeys(),
                                          model->aiDiscoveredURLs()};
        EXPECT_EQ(model->sections(), Presentation::sections(std::make_shared<const std::vector<CleanupGroup>>(
                                         Presentation::filteredGroups(model->groups(), model->searchText(), inputs))));
        EXPECT_EQ(model->sections().size(), searching ? 1u : 2u);
        model->setSearchText(QString());
        EXPECT_EQ(model->sections(),
                  Presentation::sections(std::make_shared<const std::vector<CleanupGroup>>(model->groups())));
    }
}

}  // namespace
}  // namespace vessa::test
