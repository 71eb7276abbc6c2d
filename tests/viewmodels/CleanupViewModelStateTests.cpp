/*
 * Checks what CleanupViewModel does when it is built and when its state is assigned. Construction
 * restores the run that LastRun writes: the scan cache, the stored ratings and the demoted-paths
 * file. Nothing is restored in a development host, or when the cache belongs to another locale or
 * cannot be read. Setters that replace a value signal only when it differs, while in-place edits
 * signal on every call. The enrichment-cache clear notice is handled on the event loop and reaches
 * the store only while the model lives.
 */
#include "viewmodels/CleanupViewModel.h"

#include "GroupFixtures.h"
#include "ViewModelFakes.h"
#include "support/ScopedEnvironment.h"
#include "viewmodels/EnrichmentCacheClearNotice.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vessa::test {
namespace {

// What the last run left behind: three restored groups, one enrichment and demoted paths.
struct LastRun {
    ScannableItem safeItem = item("/h/.npm/_cacache", 100);
    ScannableItem reviewItem = item("/h/Downloads/old.iso", 300);
    ScannableItem promotedItem = item("/h/Downloads/setup.bin", 50);
    ScannableItem riskyItem = item("/h/.Trash/thing", 20);
    ScanCacheSnapshot snapshot;

    // Writes the snapshot through the store and the two other files directly, so that a model
    // later built in the same world reads all three.
    explicit LastRun(ViewModelWorld& world)
    {
        snapshot.scanDate = QDateTime(QDate(2026, 2, 27), QTime(18, 30), Qt::UTC);
        // 470 = 300 + 50 + 100 + 20, the sum of the four items.
        snapshot.foundTotalBytes = 470;
        snapshot.groups = {
            group("downloads.stale", CleanupSection::downloads(), {reviewItem, promotedItem}, Safety::revisar),
            group("cache.npm", CleanupSection::caches(), {safeItem}, Safety::seguro),
            group("trash", CleanupSection::system(), {riskyItem}, Safety::seguro),
        };
        snapshot.lastCleanupDate = QDateTime(QDate(2026, 2, 20), QTime(8, 0), Qt::UTC);
        snapshot.lastCleanupFreedBytes = 1234;
        world.scanCacheStore()->save(snapshot);

        // The stored ratings: one "revisar" item rated "seguro", one "seguro" item rated "risco".
        EnrichmentEntries entries;
        // promotedItem's rating makes it selectable although its group is revisar; riskyItem's
        // makes it unselectable although its group is seguro.
        entries[promotedItem.enrichmentKey] = enrichment(Safety::seguro, "Setup", EnrichmentSource::heuristic);
        entries[riskyItem.enrichmentKey] = enrichment(Safety::risco, "Thing", EnrichmentSource::heuristic);
        writeFile(world.enrichmentCachePath(), *EnrichmentStore::encodeSnapshot(entries));
        writeFile(world.demotedPathsPath(), R"({"schemaVersion":1,"paths":["/h/x"]})");
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // ASSERT_TRUE inside a void helper returns only from the helper, so the calling test
        // carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST(CleanupViewModelState, ConstructionRestoresTheLastRunOnlyOutsideADevelopmentHost)
{
    struct Case {
        const char* name;
        bool developmentHost;
    };
    for (const Case c : {Case{"application", false}, Case{"development host", true}}) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        if (c.developmentHost) environment.set("XCTestConfigurationFilePath", "/tmp/x.xctestconfiguration");
        ViewModelWorld world;
        const LastRun last(world);

        const auto model = world.make();

        // In the application the demoted-paths file is gone after construction; in a development
        // host it is left in place.
        EXPECT_EQ(QFile::exists(world.demotedPathsPath()), c.developmentHost);
        EXPECT_EQ(model->phase(), CleanupPhase::idle());
        EXPECT_EQ(model->indexedBytes(), 0);
        if (c.developmentHost) {
            EXPECT_FALSE(model->didHydrateFromScanCache());
            EXPECT_TRUE(model->groups().empty());
            EXPECT_TRUE(world.enrichmentStore()->entries().empty());
            EXPECT_TRUE(model->selectedItemIDs().isEmpty());
            continue;
        }
        EXPECT_TRUE(model->didHydrateFromScanCache());
        ASSERT_EQ(model->groups().size(), 3u);
        EXPECT_EQ(model->groups()[0].id, "downloads.stale");
        EXPECT_EQ(model->groups()[1].id, "cache.npm");
        EXPECT_EQ(model->groups()[2].section.title, "system");  // a restored section carries its id
        EXPECT_EQ(model->foundTotalBytes(), 470);
        EXPECT_EQ(model->lastScanDate(), last.snapshot.scanDate);
        EXPECT_EQ(model->lastCleanupDate(), last.snapshot.lastCleanupDate);
        EXPECT_EQ(model->lastCleanupFreedBytes(), 1234);
        // Stored ratings win over the baselines; items without one were seeded from their group.
        EXPECT_EQ(model->selectedItemIDs(), (QSet<FileUrl>{last.safeItem.id, last.promotedItem.id}));
        EXPECT_TRUE(model->userOverriddenIDs().isEmpty());
        // The two stored ratings, plus the two seeded from the groups of safeItem and reviewItem.
        EXPECT_EQ(world.enrichmentStore()->entries().size(), 4u);
    }
}

TEST(CleanupViewModelState, ACacheOfAnotherLocalizationOrDamagedRestoresNothing)
{
    ScanCacheSnapshot snapshot;
    snapshot.scanDate = QDateTime(QDate(2026, 2, 27), QTime(18, 30), Qt::UTC);
    snapshot.foundTotalBytes = 5;
    snapshot.groups = {group("cache.npm", CleanupSection::caches(), {item("/h/.npm/x", 5)})};
    ScanCacheFile foreign = ScanCacheFile::fromSnapshot(snapshot);
    foreign.localeIdentifier = QStringLiteral("pt-BR");

    // Three inputs: a well-formed cache of another locale, a truncated document and an empty file.
    for (const QByteArray& bytes : {*foreign.encoded(), QByteArray("{\"schemaVersion\":1,"), QByteArray()}) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        ViewModelWorld world;
        LastRun::writeFile(world.scanCachePath(), bytes);
        const auto model = world.make();
        EXPECT_FALSE(model->didHydrateFromScanCache());
        EXPECT_TRUE(model->groups().empty());
        EXPECT_EQ(model->foundTotalBytes(), 0);
        EXPECT_FALSE(model->lastScanDate().has_value());
        EXPECT_TRUE(model->selectedItemIDs().isEmpty());
    }
}

TEST(CleanupViewModelState, AssignmentsNotifyOnlyOnRealChange)
{
    ViewModelWorld world;
    const auto model = world.make();
    SignalCounter groups(model.get(), &CleanupViewModel::groupsChanged);
    SignalCounter phase(model.get(), &CleanupViewModel::phaseChanged);
    SignalCounter progress(model.get(), &CleanupViewModel::scanProgressChanged);
    SignalCounter selected(model.get(), &CleanupViewModel::selectedItemIDsChanged);
    SignalCounter date(model.get(), &CleanupViewModel::lastScanDateChanged);

    const std::vector<CleanupGroup> list = {group("cache.npm", CleanupSection::caches(), {item("/h/a", 1)})};
    model->setGroups(list);
    model->setGroups(list);
    EXPECT_EQ(groups.count, 1);
    model->appendGroup(list.front());  // a change in place always notifies
    EXPECT_EQ(groups.count, 2);

    model->setPhase(CleanupPhase::error("disk full"));
    model->setPhase(CleanupPhase::error("disk full"));
    EXPECT_EQ(phase.count, 1);
    model->setPhase(CleanupPhase::error("other"));
    model->setPhase(CleanupPhase::idle());
    model->setPhase(CleanupPhase::idle());
    // error("other") differs in text and idle differs in kind, giving three signals; the repeated
    // idle is dropped.
    EXPECT_EQ(phase.count, 3);

    model->setScanProgress(ScanProgress{});
    model->setScanProgress(ScanProgress{});
    model->setScanProgress(std::nullopt);
    // Progress is not compared: each of the three calls signals.
    EXPECT_EQ(progress.count, 3);

    model->insertSelectedItemID("/h/a");
    model->insertSelectedItemID("/h/a");
    model->removeSelectedItemID("/h/missing");
    model->clearSelectedItemIDs();
    // Each of these four in-place edits signals, even the duplicate insert and the removal of an
    // id that is not present.
    EXPECT_EQ(selected.count, 4);
    model->setSelectedItemIDs({});
    // Replacing an empty set with an empty set is no change.
    EXPECT_EQ(selected.count, 4);

    const QDateTime when(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    model->setLastScanDate(when);
    model->setLastScanDate(when);
    model->setLastScanDate(std::nullopt);
    model->setLastScanDate(std::nullopt);
    // Only the first date and the first nullopt change the value.
    EXPECT_EQ(date.count, 2);
}

TEST(CleanupViewModelState, ThePhaseComparesKindAndErrorText)
{
    EXPECT_EQ(CleanupPhase::error("a"), CleanupPhase::error("a"));
    EXPECT_NE(CleanupPhase::error("a"), CleanupPhase::error("b"));
    EXPECT_NE(CleanupPhase::error(""), CleanupPhase::idle());
    // Only scanning and cleaning count as busy; an error does not.
    EXPECT_FALSE(CleanupPhase::error("a").isBusy());
    EXPECT_FALSE(CleanupPhase::idle().isBusy());
    EXPECT_TRUE(CleanupPhase::scanning().isBusy());
    EXPECT_TRUE(CleanupPhase::cleaning().isBusy());
}

TEST(CleanupViewModelState, TheClearNoticeEmptiesTheEnrichmentCacheWhileTheModelLives)
{
    ViewModelWorld world;
    const LastRun last(world);
    auto model = world.make();
    ASSERT_FALSE(world.enrichmentStore()->entries().empty());

    EnrichmentCacheClearNotice::post();
    EXPECT_FALSE(world.enrichmentStore()->entries().empty());  // handled on the event loop
    QCoreApplication::processEvents();
    // The store's write finishes before the file is checked.
    world.enrichmentStore()->waitForPendingWrites();
    EXPECT_TRUE(world.enrichmentStore()->entries().empty());
    EXPECT_FALSE(QFile::exists(world.enrichmentCachePath()));

    // Once the model is gone the notice reaches no store.
    world.enrichmentStore()->seedHeuristics(model->groups());
    model.reset();
    EnrichmentCacheClearNotice::post();
    QCoreApplication::processEvents();
    EXPECT_FALSE(world.enrichmentStore()->entries().empty());
}

}  // namespace
}  // namespace vessa::test
