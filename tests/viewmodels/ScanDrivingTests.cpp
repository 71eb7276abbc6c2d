#include "viewmodels/CleanupViewModel.h"

#include "GroupFixtures.h"
#include "ScanFakes.h"
#include "ViewModelFakes.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

namespace vessa::test {
namespace {

GroupMetadata probeMetadata(const QString& id)
{
    GroupMetadata metadata;
    metadata.id = id;
    metadata.section = CleanupSection::caches();
    return metadata;
}

// A model over the world's stores whose scans run these fake probes.
struct ScanWorld {
    ViewModelWorld world;
    std::shared_ptr<ProbeGates> gates = std::make_shared<ProbeGates>();
    std::shared_ptr<FakeEnricher> enricher = std::make_shared<FakeEnricher>();

    std::unique_ptr<CleanupViewModel> make(std::function<ScanEngine()> factory)
    {
        return ViewModelWorld::restored(makeRestoring(std::move(factory)));
    }
    std::unique_ptr<CleanupViewModel> makeRestoring(std::function<ScanEngine()> factory)
    {
        auto services = world.services();
        services.scanEngineFactory = std::move(factory);
        auto model = world.makeRestoring(std::move(services));
        model->setEnricher(enricher);
        return model;
    }
    std::function<ScanEngine()> engine(std::vector<CleanupGroup> found, bool gated = false)
    {
        std::vector<std::pair<GroupMetadata, std::optional<CleanupGroup>>> probes;
        for (auto& group : found) probes.emplace_back(metadataOf(group), group);
        probes.emplace_back(probeMetadata("cache.gradle"), std::nullopt);
        return engineOver(std::move(probes), world.clock, world.home.path(), gated ? gates : nullptr);
    }
    QString at(const QString& name) const { return world.home.at(name); }
};

QSet<FileUrl> idsOf(std::initializer_list<ScannableItem> items)
{
    QSet<FileUrl> ids;
    for (const auto& item : items) ids.insert(item.id);
    return ids;
}

TEST(ScanDriving, FullScanListsSortsSelectsSavesAndEndsOnce)
{
    ScanWorld w;
    const auto a1 = item(w.at("a1"), 300), a2 = item(w.at("a2"), 100), b1 = item(w.at("b1"), 1000);
    const auto npm = group("cache.npm", CleanupSection::caches(), {a1, a2}, Safety::seguro);
    const auto pip = group("cache.pip", CleanupSection::caches(), {b1}, Safety::revisar);
    auto model = w.make(w.engine({npm, pip}));

    // Refused while a delete runs: nothing changes and the caller hears at once.
    model->setPhase(CleanupPhase::cleaning());
    model->setCleanupMessage(QStringLiteral("kept"));
    int refusedEnded = 0;
    model->startScan(false, [&] { ++refusedEnded; });
    EXPECT_EQ(refusedEnded, 1);
    EXPECT_EQ(model->cleanupMessage(), QStringLiteral("kept"));
    EXPECT_EQ(model->scanPhase(), ScanPhase::idle);

    // A failed delete does not block a scan, and the scan clears its message.
    model->setPhase(CleanupPhase::error(QStringLiteral("x: failed")));
    int ended = 0;
    model->startScan(false, [&] { ++ended; });
    EXPECT_EQ(model->phase(), CleanupPhase::scanning());
    EXPECT_EQ(model->cleanupMessage(), std::nullopt);
    ASSERT_TRUE(pumpEventsUntil([&] { return ended > 0; }));

    EXPECT_EQ(ended, 1);
    EXPECT_EQ(model->phase(), CleanupPhase::idle());
    EXPECT_EQ(model->scanPhase(), ScanPhase::idle);
    EXPECT_EQ(model->scanProgress(), std::nullopt);
    EXPECT_FALSE(model->scanWasPartial());
    ASSERT_EQ(model->groups().size(), 2u);
    EXPECT_EQ(model->groups()[0].id, "cache.pip");
    EXPECT_EQ(model->groups()[1].id, "cache.npm");
    EXPECT_EQ(model->foundTotalBytes(), 1400);
    EXPECT_EQ(model->lastScanDate(), w.world.clock->now());
    EXPECT_EQ(model->selectedItemIDs(), idsOf({a1, a2}));
    EXPECT_EQ(w.world.enrichmentStore()->entries().size(), 3u);

    model->waitForScanCacheWrites();
    const auto saved = w.world.scanCacheStore()->load();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->groups.size(), 2u);
    EXPECT_EQ(saved->foundTotalBytes, 1400);
}

TEST(ScanDriving, AGroupFoundTwiceIsReplacedInPlace)
{
    ScanWorld w;
    const auto big = group("cache.pip", CleanupSection::caches(), {item(w.at("big"), 5000)});
    auto first = group("cache.npm", CleanupSection::caches(), {item(w.at("first"), 10)});
    auto second = group("cache.npm", CleanupSection::caches(), {item(w.at("second"), 20)});
    std::vector<std::pair<GroupMetadata, std::optional<CleanupGroup>>> probes = {
        {metadataOf(big), big},
        {probeMetadata("probe.one"), first},
        {probeMetadata("probe.two"), second},
        {probeMetadata("cache.gradle"), std::nullopt},  // holds the scan open
    };
    auto model = w.make(engineOver(probes, w.world.clock, w.world.home.path(), w.gates));
    int ended = 0;
    model->startScan(false, [&] { ++ended; });

    w.gates->open("cache.pip");
    ASSERT_TRUE(pumpEventsUntil([&] { return model->groups().size() == 1; }));
    w.gates->open("probe.one");
    ASSERT_TRUE(pumpEventsUntil([&] { return model->groups().size() == 2; }));
    EXPECT_EQ(model->groups()[1].items[0].url, w.at("first"));
    w.gates->open("probe.two");
    ASSERT_TRUE(pumpEventsUntil([&] { return model->foundTotalBytes() == 5020; }));
    ASSERT_EQ(model->groups().size(), 2u);
    EXPECT_EQ(model->groups()[1].id, "cache.npm");
    EXPECT_EQ(model->groups()[1].items[0].url, w.at("second"));
    EXPECT_EQ(model->foundTotalBytes(), 5020);
    w.gates->open("cache.gradle");
    ASSERT_TRUE(pumpEventsUntil([&] { return ended == 1; }));
}

TEST(ScanDriving, IncrementalScanKeepsTheListAndSelectsOnlyNewGroupsSafeItems)
{
    ScanWorld w;
    const auto g1 = item(w.at("g1"), 50), a1 = item(w.at("a1"), 300), a2 = item(w.at("a2"), 100);
    const auto a3 = item(w.at("a3"), 10), p1 = item(w.at("p1"), 70);
    const auto gradle = group("cache.gradle", CleanupSection::caches(), {g1});
    const auto cachedNpm = group("cache.npm", CleanupSection::caches(), {a1, a2});
    w.world.scanCacheStore()->save(ScanCacheSnapshot{w.world.clock->now(), 450, {cachedNpm, gradle}, {}, {}, {}});

    const auto npm = group("cache.npm", CleanupSection::caches(), {a1, a2, a3});
    const auto pip = group("cache.pip", CleanupSection::caches(), {p1});
    std::vector<std::pair<GroupMetadata, std::optional<CleanupGroup>>> probes = {{metadataOf(npm), npm},
                                                                                 {metadataOf(pip), pip}};
    auto model = w.make(engineOver(probes, w.world.clock, w.world.home.path(), w.gates));
    ASSERT_TRUE(model->didHydrateFromScanCache());
    EXPECT_EQ(model->selectedItemIDs(), idsOf({a1, a2, g1}));
    model->setSelected(false, a1);

    int ended = 0;
    model->startScan(true, [&] { ++ended; });
    ASSERT_TRUE(pumpEventsUntil([&] { return model->scanPhase() == ScanPhase::scanning; }));
    EXPECT_EQ(model->groups().size(), 2u);  // the restored list stays on screen
    EXPECT_EQ(model->foundTotalBytes(), 450);
    w.gates->open("cache.npm");
    w.gates->open("cache.pip");
    ASSERT_TRUE(pumpEventsUntil([&] { return ended == 1; }));

    std::vector<QString> ids;
    for (const auto& g : model->groups()) ids.push_back(g.id);
    EXPECT_EQ(ids, (std::vector<QString>{"cache.npm", "cache.pip", "cache.gradle"}));
    EXPECT_EQ(model->foundTotalBytes(), 530);
    // The new group's item is added; the hand-cleared item and the new item of a known group stay out.
    EXPECT_EQ(model->selectedItemIDs(), idsOf({a2, g1, p1}));
}

TEST(ScanDriving, AScanAskedForDuringTheRestoreStartsOnceItEnded)
{
    using Ask = std::function<void(CleanupViewModel&, std::function<void()>)>;
    const Ask firstScan = [](CleanupViewModel& m, std::function<void()> done) { m.startFirstScan(std::move(done)); };
    const Ask fullScan = [](CleanupViewModel& m, std::function<void()> done) { m.startScan(false, std::move(done)); };
    struct Case {
        const char* name;
        Ask ask;
        bool cached;
        bool incremental;
    };
    const Case cases[] = {
        {"first scan over a restored list", firstScan, true, true},
        {"first scan with nothing restored", firstScan, false, false},
        {"full scan over a restored list", fullScan, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWorld w;
        const auto a1 = item(w.at("a1"), 300), p1 = item(w.at("p1"), 70);
        const auto cachedNpm = group("cache.npm", CleanupSection::caches(), {a1});
        if (c.cached) w.world.scanCacheStore()->save(ScanCacheSnapshot{w.world.clock->now(), 300, {cachedNpm}, {}, {}, {}});
        const auto pip = group("cache.pip", CleanupSection::caches(), {p1});
        std::vector<std::pair<GroupMetadata, std::optional<CleanupGroup>>> probes = {{metadataOf(pip), pip}};
        auto model = w.makeRestoring(engineOver(probes, w.world.clock, w.world.home.path(), w.gates));
        ASSERT_TRUE(model->isRestoring());
        EXPECT_TRUE(model->groups().empty());
        SignalCounter restoreEnded(model.get(), &CleanupViewModel::isRestoringChanged);

        int ended = 0, alsoEnded = 0;
        c.ask(*model, [&] { ++ended; });
        // Asked for again (the toolbar's Scan pressed meanwhile): it joins the waiting scan.
        c.ask(*model, [&] { ++alsoEnded; });
        EXPECT_EQ(alsoEnded, 0);
        EXPECT_EQ(model->phase(), CleanupPhase::idle());
        ASSERT_TRUE(pumpEventsUntil([&] { return model->scanPhase() == ScanPhase::scanning; }));
        EXPECT_FALSE(model->isRestoring());
        EXPECT_EQ(restoreEnded.count, 1);
        EXPECT_EQ(model->didHydrateFromScanCache(), c.cached);
        // An incremental scan keeps the restored list on screen; a full one starts empty.
        EXPECT_EQ(model->groups().size(), c.incremental ? 1u : 0u);
        w.gates->open("cache.pip");
        ASSERT_TRUE(pumpEventsUntil([&] { return ended == 1; }));
        EXPECT_EQ(alsoEnded, 1);
        EXPECT_EQ(model->groups().size(), c.incremental ? 2u : 1u);
    }

    // A full scan asked for while a first scan waits makes the waiting scan a full one.
    {
        ScanWorld w;
        const auto a1 = item(w.at("a1"), 300);
        w.world.scanCacheStore()->save(ScanCacheSnapshot{
            w.world.clock->now(), 300, {group("cache.npm", CleanupSection::caches(), {a1})}, {}, {}, {}});
        auto model = w.makeRestoring(w.engine({}));
        int ended = 0;
        model->startFirstScan([&] { ++ended; });
        model->startScan(false, [&] { ++ended; });
        ASSERT_TRUE(pumpEventsUntil([&] { return ended == 2; }));
        EXPECT_TRUE(model->didHydrateFromScanCache());
        EXPECT_TRUE(model->groups().empty());  // full: the restored list made way
    }

    // Cancelled while it waits: it ends at the cancel and never starts.
    ScanWorld w;
    auto model = w.makeRestoring(w.engine({}));
    int ended = 0;
    model->startFirstScan([&] { ++ended; });
    model->cancelScan();
    EXPECT_EQ(ended, 1);
    ASSERT_TRUE(pumpEventsUntil([&] { return !model->isRestoring(); }));
    EXPECT_EQ(model->phase(), CleanupPhase::idle());
    EXPECT_EQ(model->scanPhase(), ScanPhase::idle);
    EXPECT_EQ(ended, 1);
}

TEST(ScanDriving, CancelKeepsWhatWasFoundAndRunsNothingAfter)
{
    ScanWorld w;
    const auto d1 = item(w.at("d1"), 300);
    auto discover = group("discover.caches", CleanupSection::caches(), {d1}, Safety::revisar);
    discover.providerID = {"discover"};
    const auto pip = group("cache.pip", CleanupSection::caches(), {item(w.at("p1"), 70)});
    auto model = w.make(w.engine({discover, pip}, true));
    model->setIsEnrichmentAvailable([] { return true; });
    int ended = 0;
    model->startScan(false, [&] { ++ended; });
    w.gates->open("discover.caches");
    ASSERT_TRUE(pumpEventsUntil([&] { return model->groups().size() == 1; }));
    EXPECT_EQ(model->pendingReviewCandidates().size(), 1u);

    model->cancelScan();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(model->phase(), CleanupPhase::idle());
    EXPECT_EQ(model->scanPhase(), ScanPhase::idle);
    EXPECT_EQ(model->scanProgress(), std::nullopt);
    EXPECT_TRUE(model->scanWasPartial());

    w.gates->open("cache.pip");
    w.gates->open("cache.gradle");
    pumpEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(model->groups().size(), 1u);
    EXPECT_EQ(model->groups()[0].id, "discover.caches");
    EXPECT_EQ(model->lastScanDate(), std::nullopt);
    EXPECT_TRUE(w.enricher->passes.empty());
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());
    model->waitForScanCacheWrites();
    EXPECT_FALSE(QFile::exists(w.world.scanCachePath()));
}

// The list shown while groups stream in is worked out off the main thread; a scan cancelled
// before that work lands still keeps every group it streamed in, consolidated.
TEST(ScanDriving, ACancelRightAfterGroupsArriveKeepsThemAll)
{
    ScanWorld w;
    auto discover = group("discover.caches", CleanupSection::caches(),
                          {item(w.at("cache/inner"), 300), item(w.at("elsewhere"), 40)}, Safety::revisar);
    discover.providerID = {"discover"};
    const auto pip = group("cache.pip", CleanupSection::caches(), {item(w.at("cache"), 700)});
    auto model = w.make(w.engine({discover, pip}, true));
    int ended = 0;
    model->startScan(false, [&] { ++ended; });
    w.gates->open("discover.caches");
    w.gates->open("cache.pip");
    ASSERT_TRUE(
        pumpEventsUntil([&] { return model->scanProgress() && model->scanProgress()->directoriesVisited == 2; }));

    model->cancelScan();
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(model->groups().size(), 2u);
    EXPECT_EQ(model->groups()[0].id, "cache.pip");
    // The discovered item inside the pip cache goes with it.
    ASSERT_EQ(model->groups()[1].items.size(), 1u);
    EXPECT_EQ(model->groups()[1].items[0].url, w.at("elsewhere"));
    EXPECT_EQ(model->foundTotalBytes(), 740);
    pumpEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(model->groups().size(), 2u);
}

// The finished list is worked out off the main thread; a scan cancelled before that work lands
// takes none of it: no date, no selection, nothing saved, and it ends once.
TEST(ScanDriving, AScanCancelledWhileItsListIsWorkedOutTakesNoneOfIt)
{
    ScanWorld w;
    const auto a1 = item(w.at("a1"), 300);
    auto model = w.make(w.engine({group("cache.npm", CleanupSection::caches(), {a1}, Safety::seguro)}));
    QObject::connect(model.get(), &CleanupViewModel::scanPhaseChanged, model.get(), [&] {
        if (model->scanPhase() == ScanPhase::finalizing) model->cancelScan();
    });
    int ended = 0;
    model->startScan(false, [&] { ++ended; });
    ASSERT_TRUE(pumpEventsUntil([&] { return ended > 0; }));
    pumpEventsUntil([] { return false; }, std::chrono::milliseconds(50));

    EXPECT_EQ(ended, 1);
    EXPECT_EQ(model->phase(), CleanupPhase::idle());
    EXPECT_EQ(model->lastScanDate(), std::nullopt);
    EXPECT_TRUE(model->selectedItemIDs().isEmpty());
    EXPECT_TRUE(w.enricher->passes.empty());
    model->waitForScanCacheWrites();
    EXPECT_FALSE(QFile::exists(w.world.scanCachePath()));
}

// The finished list comes with its sections worked out for a blank search; a search typed
// while that work runs leaves them unused.
TEST(ScanDriving, ASearchTypedWhileTheListIsWorkedOutIsWhatTheSectionsShow)
{
    for (const bool searching : {false, true}) {
        SCOPED_TRACE(searching ? "a search typed meanwhile" : "no search");
        ScanWorld w;
        const auto a1 = item(w.at("a1"), 300), b1 = item(w.at("b1"), 100);
        auto model = w.make(w.engine({group("cache.npm", CleanupSection::caches(), {a1}),
                                      group("trash", CleanupSection::system(), {b1})}));
        QObject::connect(model.get(), &CleanupViewModel::scanPhaseChanged, model.get(), [&] {
            if (model->scanPhase() != ScanPhase::finalizing) return;
            // The list as streamed is what the result works out again; emptied, the result
            // replaces it.
            model->setGroups({});
            if (searching) model->setSearchText(QStringLiteral("a1"));
        });
        int ended = 0;
        model->startScan(false, [&] { ++ended; });
        ASSERT_TRUE(pumpEventsUntil([&] { return ended > 0; }));
        ASSERT_EQ(model->groups().size(), 2u);
        EXPECT_EQ(model->sections().size(), searching ? 1u : 2u);
        model->setSearchText(QString());
        EXPECT_EQ(model->sections(),
                  Presentation::sections(std::make_shared<const std::vector<CleanupGroup>>(model->groups())));
    }
}

// A scan ends without waiting for its alerts; a round of alerts ends when the next scan starts,
// and a kind still waiting for its answer is not handed over a second time.
TEST(ScanDriving, AlertsFollowTheScanAndEndWithIt)
{
    ScanWorld w;
    // Low on space and a large find: two kinds, which the notifier holds until answered.
    w.world.volume->info.availableBytes = 1'000;
    const auto huge = group("cache.npm", CleanupSection::caches(), {item(w.at("huge"), 6'000'000'000)});
    auto engine = w.engine({huge});
    auto model = w.make([&] { return engine(); });
    using Kind = NotificationAlertKind;

    int ended1 = 0, ended2 = 0;
    model->startScan(false, [&] { ++ended1; });
    ASSERT_TRUE(pumpEventsUntil([&] { return ended1 == 1; }));
    // The scan has ended, its phase is idle and deleting is allowed, while the first alert waits.
    EXPECT_EQ(model->phase(), CleanupPhase::idle());
    EXPECT_EQ(model->scanPhase(), ScanPhase::idle);
    ASSERT_EQ(w.world.notifier->pendingCount(), 1);
    EXPECT_EQ(w.world.notifier->deliveries.back().kind, Kind::lowSpace);

    // The next scan ends the first round: its answer hands nothing more over, and the new round
    // skips the kind still waiting.
    model->startScan(false, [&] { ++ended2; });
    ASSERT_TRUE(pumpEventsUntil([&] { return ended2 == 1; }));
    w.world.notifier->answerAll(true);
    std::vector<Kind> kinds;
    for (const auto& delivery : w.world.notifier->deliveries) kinds.push_back(delivery.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::lowSpace, Kind::largeNewOpportunity}));

    // A third scan within the day hands over nothing: both kinds rest.
    int ended3 = 0;
    model->startScan(false, [&] { ++ended3; });
    ASSERT_TRUE(pumpEventsUntil([&] { return ended3 == 1; }));
    EXPECT_EQ(w.world.notifier->pendingCount(), 0);
    EXPECT_EQ(w.world.notifier->deliveries.size(), 2u);
}

TEST(ScanDriving, TheBuiltInEngineScansTheGivenHomeFolder)
{
    ViewModelWorld world;
    world.home.makeFile(".npm/_cacache/content-v2/blob", 64 * 1024);
    auto model = world.make();
    int ended = 0;
    model->startScan(false, [&] { ++ended; });
    ASSERT_TRUE(pumpEventsUntil([&] { return ended == 1; }, std::chrono::seconds(60)));
    const auto npm = std::find_if(model->groups().begin(), model->groups().end(),
                                  [](const CleanupGroup& g) { return g.id == "cache.npm"; });
    ASSERT_NE(npm, model->groups().end());
    EXPECT_EQ(npm->items[0].url, world.home.at(".npm/_cacache"));
    EXPECT_EQ(model->phase(), CleanupPhase::idle());
}

}  // namespace
}  // namespace vessa::test
