#include "HomeTestSupport.h"

using namespace vessa;
using namespace vessa::test::home;
using namespace std::chrono_literals;

TEST_F(HomeViewModelTest, FirstLoadMeasuresEverythingShowsPlaceholdersAndSavesOnce)
{
    auto model = make();
    model->loadInventory({});
    EXPECT_TRUE(model->isLoadingInventory());
    QSet<QString> measurable;
    for (const QString& id : StorageInventoryService::measurableBucketIDs()) measurable.insert(id);
    EXPECT_EQ(model->pendingBucketIDs(), measurable);
    ASSERT_TRUE(model->dashboard().has_value());
    EXPECT_EQ(bytesOf(model->dashboard(), "documents"), 0);
    EXPECT_EQ(model->dashboard()->buckets.back().id, "system");

    ASSERT_TRUE(settle(*model));
    model->waitForPendingSaves();
    const auto documents = pathsOf(home.path(), "documents");
    EXPECT_EQ(bytesOf(model->dashboard(), "documents"), qint64(10 * documents.size()));
    EXPECT_EQ(model->dashboard()->totalUsedBytes, 600'000);
    const auto saved = store->load();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->capturedAt, clock->now());
    EXPECT_EQ(saved->volumeUsedBytes, 600'000);
    EXPECT_EQ(saved->buckets.size(), measurable.size());  // "system" is never stored
}

// A cache written at 10:00 is fresh for 10 minutes without a watcher and a day with one;
// a changed bucket makes it stale at once. A stale cache is re-measured a second later.
TEST_F(HomeViewModelTest, CacheFreshnessDependsOnTheWatcherAndOnChanges)
{
    struct Case {
        const char* name;
        bool watching;
        std::chrono::seconds age;
        bool dirty;
        bool fresh;
    };
    const Case cases[] = {
        {"9 min, no watcher", false, 9min, false, true},           {"10 min, no watcher", false, 10min, false, false},
        {"23 h 59 min, watching", true, 23h + 59min, false, true}, {"24 h, watching", true, 24h, false, false},
        {"just written, a change seen", true, 0s, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock->set(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        writeCache();
        auto model = make();
        streams.resetStarted();
        if (c.watching) {
            model->startWatching();
            ASSERT_TRUE(streams.waitForStart());
        }
        ASSERT_EQ(model->isWatching(), c.watching);
        clock->advance(c.age);
        if (c.dirty) model->markDirtyPaths({firstRootOf(home.path(), "documents") + "/new.txt"});
        sizer->takeCalls();

        model->loadInventory({});
        EXPECT_EQ(bytesOf(model->dashboard(), "documents"), 100);  // the cache shows at once
        EXPECT_FALSE(model->isLoadingInventory());
        clock->advance(999ms);
        EXPECT_TRUE(model->pendingBucketIDs().isEmpty());
        clock->advance(1ms);
        EXPECT_EQ(!model->pendingBucketIDs().isEmpty(), !c.fresh);
        // A change seen before the load narrows the re-measure to its bucket.
        if (c.dirty) {
            EXPECT_EQ(model->pendingBucketIDs(), idSet({"documents", "system"}));
        }
        ASSERT_TRUE(settle(*model));
        EXPECT_EQ(sizer->takeCalls().empty(), c.fresh);
    }
}

// A watcher that misses changes somewhere cannot vouch for the cache: it is trusted 10 minutes,
// as without a watcher, and nothing is shown as wrong.
// A file that decodes but lacks buckets is stale: the missing ones are measured and saved,
// the ones it has are kept.
TEST_F(HomeViewModelTest, AnInventoryThatLacksBucketsIsMeasuredWhole)
{
    struct Case {
        const char* name;
        std::vector<QString> stored;
    };
    const Case cases[] = {
        {"documents only", {"documents"}},
        {"all but library", {"applications", "documents", "media"}},
        {"no bucket", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StorageCategoryBucket> buckets;
        for (auto bucket : StorageInventoryService::placeholderBuckets(locationsOf(home.path()))) {
            bucket.bytes = 100;
            if (std::find(c.stored.begin(), c.stored.end(), bucket.id) != c.stored.end()) buckets.push_back(bucket);
        }
        store->save({clock->now(), 600'000, buckets});
        auto model = make();
        model->loadInventory({});
        EXPECT_EQ(model->isLoadingInventory(), c.stored.empty());
        clock->advance(1s);
        ASSERT_TRUE(settle(*model));
        model->waitForPendingSaves();
        const auto saved = store->load();
        ASSERT_TRUE(saved.has_value());
        std::map<QString, qint64> bytes;
        for (const auto& bucket : saved->buckets) bytes[bucket.id] = bucket.bytes;
        for (const QString& id : StorageInventoryService::measurableBucketIDs()) {
            const bool kept = std::find(c.stored.begin(), c.stored.end(), id) != c.stored.end();
            ASSERT_TRUE(bytes.contains(id)) << id.toStdString();
            EXPECT_EQ(bytes[id], kept ? 100 : tenPerFolder(home.path(), id)) << id.toStdString();
        }
        EXPECT_EQ(saved->capturedAt, clock->now());
    }
}

TEST_F(HomeViewModelTest, StaleCacheRemeasuresEveryBucketInIdOrderWithSystemBusy)
{
    clock->set(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    writeCache();
    clock->advance(1h);
    auto model = make();
    model->loadInventory({});
    clock->advance(1s);
    EXPECT_EQ(model->pendingBucketIDs(), idSet({"applications", "documents", "library", "media", "system"}));
    ASSERT_TRUE(settle(*model));
    model->waitForPendingSaves();

    std::vector<QString> expected;
    for (const char* id : {"applications", "documents", "library", "media"}) {
        for (const QString& path : pathsOf(home.path(), id)) {
            expected.push_back(path);
            const auto nested = nestedIn(home.path(), path);
            expected.insert(expected.end(), nested.begin(), nested.end());
        }
    }
    EXPECT_EQ(sizer->takeCalls(), expected);
    EXPECT_EQ(store->load().value().capturedAt, clock->now());
    EXPECT_EQ(bytesOf(model->dashboard(), "media"), qint64(10 * pathsOf(home.path(), "media").size()));
}

TEST_F(HomeViewModelTest, StoredSystemBucketIsDroppedAndRebuiltFromTheCurrentVolume)
{
    writeCache({{"system", "home.storage.bucket.system", "internaldrive", 123'456, {}, std::nullopt}});
    volume->set(1'000'000, 500'000);
    auto model = make();
    model->loadInventory({});
    const auto& buckets = model->dashboard()->buckets;
    EXPECT_EQ(std::count_if(buckets.begin(), buckets.end(), [](const auto& b) { return b.id == "system"; }), 1);
    EXPECT_EQ(buckets.back().id, "system");
    EXPECT_EQ(buckets.back().bytes, 500'000 - 400);
}

TEST_F(HomeViewModelTest, SelectionSurvivesALoadOnlyWhileItsBucketExists)
{
    struct Case {
        std::optional<QString> selected;
        std::optional<QString> after;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString("documents"), QString("documents")},
        {QString("system"), QString("system")},
        {QString("gone"), std::nullopt},
    };
    writeCache();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected.value_or("none").toStdString());
        auto model = make();
        model->setSelectedBucketID(c.selected);
        model->loadInventory({});
        EXPECT_EQ(model->selectedBucketID(), c.after);
    }
}

TEST_F(HomeViewModelTest, ShortcutsAndInsightsFollowTheCleanupList)
{
    // Insights need buckets to sit on.
    auto empty = make();
    empty->applyCleanupInsights({});
    EXPECT_FALSE(empty->dashboard().has_value());

    writeCache();
    auto model = make();

    const QString downloads = firstRootOf(home.path(), "documents");
    const QString trash = home.at(".local/share/Trash/files");
    model->loadInventory(
        listOf({group("downloads.stale", downloads + "/old.zip", 700), group("trash", trash + "/x", 50)}));
    model->setSelectedBucketID(QStringLiteral("documents"));
    ASSERT_TRUE(findingsArrive(*model));
    const auto documents = model->bucketWithID("documents");
    ASSERT_TRUE(documents.has_value());
    const auto shortcuts = model->shortcutsForBucket(*documents);
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0].category.id, "downloads");
    EXPECT_EQ(shortcuts[0].totalBytes, 700);

    // Library names "caches" among its categories; with no cache bytes it gets no shortcut.
    const auto library = model->bucketWithID("library");
    ASSERT_TRUE(library.has_value());
    const auto libraryShortcuts = model->shortcutsForBucket(*library);
    ASSERT_EQ(libraryShortcuts.size(), 1u);
    EXPECT_EQ(libraryShortcuts[0].category.id, "system");
    EXPECT_TRUE(model->shortcutsForBucket(*model->bucketWithID("media")).empty());  // names no category
    EXPECT_FALSE(model->bucketWithID("elsewhere").has_value());

    model->applyCleanupInsights({});
    ASSERT_TRUE(findingsArrive(*model));
    EXPECT_TRUE(model->shortcutsForBucket(*documents).empty());
    EXPECT_EQ(model->dashboard()->cleanupInsights->explainedBytes, 0);
}

// The insights are built on a worker: the call returns before they are shown, a list that a
// newer one replaced before its insights arrived is never shown, and the worker lets every
// list go (a list still held would be copied before the cleanup list's next change).
TEST_F(HomeViewModelTest, InsightsArriveFromAWorkerAndAReplacedListIsNeverShown)
{
    writeCache();
    auto model = make();
    model->loadInventory({});
    ASSERT_TRUE(insightsArrive(*model));
    ASSERT_EQ(model->dashboard()->cleanupInsights->explainedBytes, 0);
    std::vector<qint64> shown;
    QObject::connect(model.get(), &HomeViewModel::dashboardChanged, [&] {
        const auto& insights = model->dashboard()->cleanupInsights;
        shown.push_back(insights ? insights->explainedBytes : -1);
    });

    const QString documents = firstRootOf(home.path(), "documents");
    auto older = listOf({group("downloads.stale", documents + "/old.zip", 700)});
    auto newer = listOf({group("trash", home.at(".local/share/Trash/files/x"), 50)});
    model->applyCleanupInsights(older);
    EXPECT_TRUE(model->isBuildingInsights());
    EXPECT_TRUE(shown.empty());
    model->applyCleanupInsights(newer);
    ASSERT_TRUE(insightsArrive(*model));
    EXPECT_EQ(shown, std::vector<qint64>{50});
    EXPECT_EQ(model->dashboard()->cleanupInsights->explainedBytes, 50);
    EXPECT_EQ(older.use_count(), 1);
    EXPECT_EQ(newer.use_count(), 1);

    // The same list again: equal insights, and nothing on the screen changes.
    model->applyCleanupInsights(newer);
    ASSERT_TRUE(insightsArrive(*model));
    EXPECT_EQ(shown.size(), 1u);

    // A load shows the buckets at once, with the insights built last until the new ones arrive.
    model->loadInventory(older);
    EXPECT_EQ(model->dashboard()->cleanupInsights->explainedBytes, 50);
    ASSERT_TRUE(insightsArrive(*model));
    EXPECT_EQ(model->dashboard()->cleanupInsights->explainedBytes, 700);
}

// A bucket's findings are those inside its own folders: projects elsewhere in the home and a
// folder of another bucket inside one of its folders are not its own.
TEST_F(HomeViewModelTest, ABucketListsOnlyTheFindingsInsideItsFolders)
{
    writeCache();
    auto model = make();
    const QString cache = home.at(".cache");
    const QString flatpak = home.at(".local/share/flatpak");
    model->loadInventory(listOf({
        group("project.artifacts", home.at("code/app/node_modules"), 61'000),
        group("discover.caches", cache + "/browser", 50),
        group("discover.caches", flatpak + "/.cache/x", 20),
        group("trash", home.at(".local/share/Trash/files/x"), 30),
        group("downloads.stale", firstRootOf(home.path(), "documents") + "/big.iso", 900),
    }));
    model->setSelectedBucketID(QStringLiteral("library"));
    ASSERT_TRUE(findingsArrive(*model));
    const auto library = model->bucketWithID("library");
    ASSERT_TRUE(library.has_value());
    std::map<QString, qint64> found;
    for (const auto& summary : model->shortcutsForBucket(*library)) found[summary.category.id] = summary.totalBytes;
    EXPECT_EQ(found, (std::map<QString, qint64>{{"caches", 50}, {"system", 30}}));
    // The whole breakdown still counts every finding.
    EXPECT_EQ(model->dashboard()->cleanupInsights->explainedBytes, 61'000 + 50 + 20 + 30 + 900);
}

// The inspector lists the folders that are there: a missing one is left out, a link to a
// folder of the home's file system counts as that folder, a dangling link as missing.
TEST_F(HomeViewModelTest, TheInspectorListsOnlyTheFoldersThatExist)
{
    writeCache();
    ASSERT_TRUE(QDir(home.at("Desktop")).removeRecursively());
    ASSERT_TRUE(QDir(home.at("Pictures")).removeRecursively());
    ASSERT_TRUE(QDir(home.at("Music")).removeRecursively());
    home.makeFolder("data/pics");
    home.makeLink("Pictures", home.at("data/pics"));
    home.makeLink("Music", home.at("gone"));
    auto model = make();
    model->loadInventory({});
    struct Case {
        const char* bucket;
        const char* folder;
        bool listed;
    };
    const Case cases[] = {
        {"documents", "Desktop", false}, {"documents", "Documents", true}, {"media", "Pictures", true},
        {"media", "Music", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto all = model->bucketWithID(c.bucket).value().paths;
        const auto shown = model->inspectedBucket(c.bucket).value().paths;
        EXPECT_NE(std::find(all.begin(), all.end(), home.at(c.folder)), all.end());
        EXPECT_EQ(std::find(shown.begin(), shown.end(), home.at(c.folder)) != shown.end(), c.listed);
    }
    EXPECT_FALSE(model->inspectedBucket("elsewhere").has_value());
}

TEST_F(HomeViewModelTest, VolumeSegmentsNeverShowNegativeUse)
{
    struct Case {
        qint64 total;
        qint64 available;
        qint64 used;
    };
    for (const Case& c : {Case{1000, 300, 700}, Case{100, 300, 0}}) {
        SCOPED_TRACE(c.total);
        volume->set(c.total, c.available);
        auto model = make();
        const auto segments = model->volumeSegments();
        ASSERT_EQ(segments.size(), 2u);
        EXPECT_EQ(segments[0], (StorageSegment{"used", LocalizedStrings::text(LocalizedStrings::homeUsed), c.used,
                                               NamedColor::VessaWarning, false}));
        EXPECT_EQ(segments[1], (StorageSegment{"available", LocalizedStrings::text(LocalizedStrings::homeFree),
                                               c.available, NamedColor::VessaAccentGreen, false}));
        EXPECT_NE(segments[0].title, "home.used");
        EXPECT_NE(segments[1].title, "home.free");
    }
}

// A browser writes its cache every few seconds and the library takes 4 s to size: the
// re-measures must still come to an end, be saved, and leave nothing behind.
// The application's own data folder may lie under a watched folder: its saves are not changes.
// A report during a re-measure does not stop it: it ends, is saved, and the bucket changed
// meanwhile is measured again afterwards.
// Showing Home again while the first measurement runs neither restarts nor doubles it.
TEST_F(HomeViewModelTest, LoadsDuringTheFirstMeasurementKeepItRunning)
{
    const QString libraryFirst = pathsOf(home.path(), "library").front();
    sizer->hold(libraryFirst);
    auto model = make();
    model->loadInventory({});
    ASSERT_TRUE(sizer->waitForCall(libraryFirst));
    volume->set(2'000'000, 500'000);
    model->loadInventory({});
    model->loadInventory({});
    EXPECT_EQ(model->volume().totalBytes, 2'000'000);
    EXPECT_EQ(model->dashboard()->totalUsedBytes, 1'500'000);
    EXPECT_TRUE(model->isLoadingInventory());
    sizer->release(libraryFirst);
    ASSERT_TRUE(settle(*model));
    model->waitForPendingSaves();

    // Every folder was sized once (a folder of another bucket inside one once more, to be taken
    // out of it): one measurement.
    auto calls = sizer->takeCalls();
    std::sort(calls.begin(), calls.end());
    std::vector<QString> folders;
    for (const auto& bucket : StorageInventoryService::placeholderBuckets(locationsOf(home.path()))) {
        for (const QString& path : bucket.paths) {
            folders.push_back(path);
            const auto nested = nestedIn(home.path(), path);
            folders.insert(folders.end(), nested.begin(), nested.end());
        }
    }
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(calls, folders);
    EXPECT_EQ(store->load().value().volumeUsedBytes, 1'500'000);
    // And no second save follows.
    QFile::remove(store->fileURL());
    QCoreApplication::processEvents();
    model->waitForPendingSaves();
    EXPECT_FALSE(QFile::exists(store->fileURL()));
}

TEST_F(HomeViewModelTest, ADevelopmentHostIgnoresTheCacheAndAReleasedModelSavesNothing)
{
    writeCache();
    auto services = this->services();
    services.isDevelopmentHost = true;
    const QString libraryFirst = pathsOf(home.path(), "library").front();
    sizer->hold(libraryFirst);
    {
        HomeViewModel model(services);
        model.loadInventory({});
        EXPECT_TRUE(model.isLoadingInventory());  // measures as if nothing were stored
        model.startWatching();
        ASSERT_TRUE(sizer->waitForCall(libraryFirst));
        QFile::remove(store->fileURL());
    }
    // Released mid-measurement: the sizing under way is stopped and nothing is saved.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(store->fileURL()));
    EXPECT_EQ(clock->pendingTimers(), 0);
}

// Without a cache there is nothing to re-measure into: a change seen during the first
// measurement waits for it and is measured right after.
