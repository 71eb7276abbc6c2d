/*
 * Tests how the home view model turns file-change reports into bucket re-measures. They cover how
 * a reported path maps to a bucket, how reports are debounced on a manual clock, and what the
 * store holds afterwards. Each test builds a model over the fixture's fake volume, sizer, store,
 * clock and event streams, and usually writes a cache first. It then calls loadInventory and
 * startWatching and drives time with clock advances and event pumping. settle waits until no
 * bucket is pending and no measurement or re-measure runs, so each step starts from a quiet model.
 */
#include "HomeTestSupport.h"

using namespace vessa;
using namespace vessa::test::home;
using namespace std::chrono_literals;

TEST_F(HomeViewModelTest, AWatcherThatCannotSeeEverythingKeepsTheShortWindow)
{
    struct Case {
        const char* name;
        bool refused;
        bool seesEverything;
        std::chrono::seconds age;
        bool fresh;
    };
    // Every case writes the cache at the same moment and loads it after `age`. `fresh` means the
    // cache is kept and no bucket is queued. A watcher that sees everything keeps a 1 h cache. One
    // that is blind somewhere keeps a 9 min cache but not a 1 h one, and a refused stream also
    // rejects 1 h.
    const Case cases[] = {
        {"sees all, 1 h", false, true, 1h, true},
        {"blind somewhere, 9 min", false, false, 9min, true},
        {"blind somewhere, 1 h", false, false, 1h, false},
        {"no stream, 1 h", true, true, 1h, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is reset each round, so every case's cache carries the same capture time.
        clock->set(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        writeCache();
        streams.refuse = c.refused;
        streams.seesEverything = c.seesEverything;
        // Cleared per case, so waitForStart waits for this case's stream and not one started in an
        // earlier round.
        streams.resetStarted();
        auto model = make();
        model->startWatching();
        ASSERT_TRUE(model->isWatching());
        // A refused stream never starts, so there is nothing to wait for.
        if (!c.refused) {
            ASSERT_TRUE(streams.waitForStart());
        }
        clock->advance(c.age);
        model->loadInventory({});
        // The one-second step comes before the check of whether loadInventory queued any buckets.
        clock->advance(1s);
        EXPECT_EQ(model->pendingBucketIDs().isEmpty(), c.fresh);
        ASSERT_TRUE(settle(*model));
    }
}

TEST(HomeViewModelPaths, ReportedPathsMatchTheFirstRootThatHoldsThem)
{
    // Order matters: the first root that holds a path wins. That is why "/h/Documents/Deep/x"
    // gives "documents" and not "deep", although "deep" is the closer folder.
    const std::vector<std::pair<QString, QString>> roots = {
        {"/h/Documents", "documents"}, {"/h", "everything"}, {"/h/Documents/Deep", "deep"}};
    struct Case {
        const char* path;
        std::optional<QString> bucket;
    };
    // Matching works on whole path parts. "/h/DocumentsOld" is not under "/h/Documents" and falls
    // to "/h". Trailing single or double slashes still match. A path under no root gives nullopt.
    const Case cases[] = {
        {"/h/Documents", QString("documents")},     {"/h/Documents/", QString("documents")},
        {"/h/Documents/a/b", QString("documents")}, {"/h/Documents/Deep/x", QString("documents")},
        {"/h/DocumentsOld", QString("everything")}, {"/elsewhere", std::nullopt},
        {"/h/Documents//", QString("documents")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(HomeViewModel::bucketForPath(roots, c.path), c.bucket);
    }
    // Without the "/h" root, a sibling that only shares the text prefix matches nothing.
    const std::vector<std::pair<QString, QString>> documentsOnly = {{"/h/Documents", "documents"}};
    EXPECT_EQ(HomeViewModel::bucketForPath(documentsOnly, "/h/DocumentsOld/x"), std::nullopt);
}

TEST_F(HomeViewModelTest, ReportsSettleFiveSecondsAfterTheLastButNeverPastThirty)
{
    writeCache();
    auto model = make();
    model->loadInventory({});
    model->startWatching();
    ASSERT_TRUE(model->isWatching());
    ASSERT_TRUE(streams.waitForStart());
    EXPECT_EQ(streams.latency(), 3.0);
    const QString documents = firstRootOf(home.path(), "documents");
    // sendPostedEvents delivers the stream's report to the model, so the dirty set can be checked
    // at once.
    auto report = [&](const QString& path) {
        streams.report({path});
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(model->dirtyBucketIDs(), idSet({"documents"}));
    };

    // One report re-measures 5 s later.
    report(documents + "/a.txt");
    // The due time is reached to the millisecond: at 4999 ms nothing is queued, and at 5000 ms
    // documents plus "system" are.
    clock->advance(4999ms);
    EXPECT_TRUE(model->pendingBucketIDs().isEmpty());
    clock->advance(1ms);
    EXPECT_EQ(model->pendingBucketIDs(), idSet({"documents", "system"}));
    ASSERT_TRUE(settle(*model));

    // Reports every 2 s keep postponing it, but not beyond 30 s after the first.
    for (int second = 0; second < 30; second += 2) {
        report(documents + "/b.txt");
        EXPECT_TRUE(model->pendingBucketIDs().isEmpty()) << second;
        clock->advance(2s);
    }
    EXPECT_EQ(model->pendingBucketIDs(), idSet({"documents", "system"}));
    ASSERT_TRUE(settle(*model));

    // A report right after a re-measure began waits until 30 s after that start.
    report(documents + "/c.txt");
    clock->advance(29999ms);
    EXPECT_TRUE(model->pendingBucketIDs().isEmpty());
    clock->advance(1ms);
    EXPECT_FALSE(model->pendingBucketIDs().isEmpty());
    ASSERT_TRUE(settle(*model));

    // After a quiet minute the next report starts a new 5 s wait.
    clock->advance(1min);
    report(documents + "/d.txt");
    clock->advance(4999ms);
    EXPECT_TRUE(model->pendingBucketIDs().isEmpty());
    clock->advance(1ms);
    EXPECT_FALSE(model->pendingBucketIDs().isEmpty());
    ASSERT_TRUE(settle(*model));
}

TEST_F(HomeViewModelTest, ASteadyTrickleOfReportsStillEndsAndSavesItsRemeasures)
{
    writeCache();
    auto model = make();
    model->loadInventory({});
    model->startWatching();
    const QString library = firstRootOf(home.path(), "library");
    // Every sizing of library's first folder blocks until the test opens the gate once for it.
    sizer->gated = pathsOf(home.path(), "library").front();

    int started = 0;
    std::set<QDateTime> saves;
    std::optional<QDateTime> sizingSince;
    // Each tick is one clock second. A re-measure is counted once the sizer is really blocked on
    // the gated folder. Four seconds later the gate opens, the test waits for the re-measure to
    // end and its save to land, and then records the saved capture time.
    auto tick = [&](bool withReport) {
        clock->advance(1s);
        if (withReport) model->markDirtyPaths({library + "/cache/entry"});
        QCoreApplication::processEvents();
        if (model->isRemeasuring() && !sizingSince) {
            ASSERT_TRUE(sizer->waitForGatedWaiter());
            sizingSince = clock->now();
            ++started;
        }
        if (sizingSince && sizingSince->secsTo(clock->now()) >= 4) {
            sizingSince.reset();
            sizer->openGate();
            ASSERT_TRUE(pumpUntil([&] { return !model->isRemeasuring(); }));
            model->waitForPendingSaves();
            if (const auto saved = store->load()) saves.insert(saved->capturedAt);
        }
    };
    // Reports come every third second for three minutes, then a quiet minute follows.
    for (int second = 1; second <= 180; ++second) tick(second % 3 == 0);
    for (int second = 1; second <= 60; ++second) tick(false);

    // No more than seven re-measures start, at least three distinct snapshots are saved, and no
    // gated sizing was stopped. So each re-measure ran to its end despite the trickle, and the
    // quiet minute leaves nothing dirty or pending.
    EXPECT_LE(started, 7);
    EXPECT_GE(saves.size(), 3u);
    EXPECT_EQ(sizer->gatedStoppedCount(), 0);
    EXPECT_TRUE(model->pendingBucketIDs().isEmpty());
    EXPECT_TRUE(model->dirtyBucketIDs().isEmpty());
    EXPECT_FALSE(model->isRemeasuring());
}

TEST_F(HomeViewModelTest, ReindexOfOneBucketSavesEveryCachedBucket)
{
    writeCache();
    auto model = make();
    model->loadInventory({});
    model->startWatching();
    // Only documents sizes differently (777). The other buckets keep the 100 bytes written by
    // writeCache.
    setBucketBytes("documents", 777);
    clock->advance(1min);
    model->markDirtyPaths({firstRootOf(home.path(), "documents")});
    clock->advance(5s);
    ASSERT_TRUE(settle(*model));
    model->waitForPendingSaves();
    const auto saved = store->load();
    ASSERT_TRUE(saved.has_value());
    // The snapshot is stamped with the clock time when the re-measure ran, and holds every cached
    // bucket, not just the one re-measured.
    EXPECT_EQ(saved->capturedAt, clock->now());
    std::map<QString, qint64> bytes;
    for (const auto& bucket : saved->buckets) bytes[bucket.id] = bucket.bytes;
    EXPECT_EQ(bytes,
              (std::map<QString, qint64>{{"applications", 100}, {"documents", 777}, {"library", 100}, {"media", 100}}));
}

TEST_F(HomeViewModelTest, WithTheSwitchOffThereIsNoWatcherAndTheShortWindow)
{
    // With background refresh off, no stream is created. A 10 min old cache is then already too
    // old, while the blind-watcher case above still kept a 9 min one.
    refreshEnabled = false;
    clock->set(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    writeCache();
    auto model = make();
    model->startWatching();
    EXPECT_FALSE(model->isWatching());
    EXPECT_FALSE(streams.wasCreated());
    clock->advance(10min);
    model->loadInventory({});
    clock->advance(1s);
    EXPECT_FALSE(model->pendingBucketIDs().isEmpty());
    ASSERT_TRUE(settle(*model));
}

TEST_F(HomeViewModelTest, OwnWritesAreNotStorageChanges)
{
    test::ScopedEnvironment environment;
    const QString documents = firstRootOf(home.path(), "documents");
    ASSERT_TRUE(documents.startsWith(home.path() + "/"));
    // Pointing the data home inside documents puts the application's own data folder under a
    // watched bucket root.
    environment.set("XDG_DATA_HOME", (documents + "/data").toStdString());
    const QString dataFolder = AppSupport::vessaDirectory();
    ASSERT_TRUE(dataFolder.startsWith(documents + "/"));

    writeCache();
    auto services = this->services();
    services.ownFolders = storeFolders(services.places);
    HomeViewModel model(services);
    model.loadInventory({});
    model.startWatching();
    // The stream is told to leave them out, their creation included.
    ASSERT_TRUE(streams.waitForStart());
    EXPECT_TRUE(streams.ignored().contains(dataFolder)) << streams.ignored().join(" ").toStdString();
    // The folder itself, with a trailing slash, and a file inside it dirty nothing. No timer is
    // scheduled for them either.
    for (const QString& path : {dataFolder, dataFolder + "/", dataFolder + "/storage-inventory.json"}) {
        model.markDirtyPaths({path});
        EXPECT_TRUE(model.dirtyBucketIDs().isEmpty()) << path.toStdString();
    }
    EXPECT_EQ(clock->pendingTimers(), 0);
    // The folder holding it is still the user's.
    model.markDirtyPaths({documents + "/data"});
    EXPECT_EQ(model.dirtyBucketIDs(), idSet({"documents"}));
}

TEST_F(HomeViewModelTest, AReportDuringARemeasureLetsItFinishAndMeasuresAgain)
{
    writeCache();
    auto model = make();
    model->loadInventory({});
    model->startWatching();
    const QString documents = firstRootOf(home.path(), "documents");
    const QString media = firstRootOf(home.path(), "media");
    setBucketBytes("documents", 500);
    setBucketBytes("media", 900);

    // Both buckets become dirty. Media's first folder is held, so the re-measure stalls on media
    // after documents has been sized at 500.
    model->markDirtyPaths({documents + "/a", media + "/b"});
    const QString mediaFirst = pathsOf(home.path(), "media").front();
    sizer->hold(mediaFirst);
    clock->advance(5s);
    ASSERT_TRUE(sizer->waitForCall(mediaFirst));
    ASSERT_TRUE(pumpUntil([&] { return bytesOf(model->dashboard(), "documents") == 500; }));

    // A new change arrives while media is being sized.
    model->markDirtyPaths({documents + "/c"});
    EXPECT_EQ(model->dirtyBucketIDs(), idSet({"documents"}));
    EXPECT_TRUE(model->isRemeasuring());
    setBucketBytes("documents", 600);
    sizer->release(mediaFirst);
    ASSERT_TRUE(pumpUntil([&] { return !model->isRemeasuring(); }));
    model->waitForPendingSaves();
    auto savedBytes = [&] {
        std::map<QString, qint64> bytes;
        const auto snapshot = store->load();
        for (const auto& bucket : snapshot.value().buckets) bytes[bucket.id] = bucket.bytes;
        return bytes;
    };
    EXPECT_EQ(savedBytes()["documents"], 500);
    EXPECT_EQ(savedBytes()["media"], 900);
    EXPECT_EQ(bytesOf(model->dashboard(), "media"), 900);

    // The change seen meanwhile is measured 30 s after the previous re-measure began.
    clock->advance(29s);
    EXPECT_TRUE(model->pendingBucketIDs().isEmpty());
    clock->advance(1s);
    EXPECT_EQ(model->pendingBucketIDs(), idSet({"documents", "system"}));
    ASSERT_TRUE(settle(*model));
    model->waitForPendingSaves();
    EXPECT_EQ(savedBytes()["documents"], 600);
    EXPECT_TRUE(model->dirtyBucketIDs().isEmpty());
}

TEST_F(HomeViewModelTest, ChangesDuringTheFirstMeasurementAreMeasuredAfterIt)
{
    const QString libraryFirst = pathsOf(home.path(), "library").front();
    // No cache exists, so the first measurement runs and blocks on library's held folder.
    sizer->hold(libraryFirst);
    auto model = make();
    model->loadInventory({});
    model->startWatching();
    ASSERT_TRUE(pumpUntil([&] { return !model->pendingBucketIDs().contains("documents"); }));
    setBucketBytes("documents", 4242);
    // The report arrives while the first measurement is still loading. It stays dirty and is not
    // folded into that measurement.
    model->markDirtyPaths({firstRootOf(home.path(), "documents") + "/x"});
    clock->advance(5s);
    EXPECT_EQ(model->dirtyBucketIDs(), idSet({"documents"}));
    EXPECT_TRUE(model->isLoadingInventory());

    sizer->release(libraryFirst);
    ASSERT_TRUE(pumpUntil([&] { return !model->isLoadingInventory(); }));
    EXPECT_NE(bytesOf(model->dashboard(), "documents"), 4242);
    // The usual wait follows, counted from the change.
    clock->advance(4999ms);
    EXPECT_TRUE(model->pendingBucketIDs().isEmpty());
    clock->advance(1ms);
    EXPECT_EQ(model->pendingBucketIDs(), idSet({"documents", "system"}));
    ASSERT_TRUE(settle(*model));
    model->waitForPendingSaves();
    EXPECT_EQ(bytesOf(model->dashboard(), "documents"), 4242);
    const auto snapshot = store->load();
    ASSERT_TRUE(snapshot.has_value());
    std::map<QString, qint64> saved;
    for (const auto& bucket : snapshot->buckets) saved[bucket.id] = bucket.bytes;
    EXPECT_EQ(saved["documents"], 4242);
    // Library is saved as measured: 10 bytes per folder, less 10 for each other bucket's folder
    // nested in it.
    EXPECT_EQ(saved["library"], tenPerFolder(home.path(), "library"));
}

// With the system's stream: a bucket folder made after the start is watched from then on, and
// the application's own folder appearing under a watched one is no change.
TEST_F(HomeViewModelTest, AFolderMadeAfterTheStartIsWatchedAndOurOwnIsNot)
{
    writeCache();
    const QString documents = firstRootOf(home.path(), "documents");
    // Documents is removed before watching starts, so its folder only exists once the rounds below
    // create it.
    ASSERT_TRUE(QDir(documents).removeRecursively());
    const QString own = home.at(".local/share/Vessa");
    auto services = this->services();
    // An empty factory makes the model use the system's stream instead of the fake.
    services.makeStream = {};  // the system's stream
    services.ownFolders = {own};
    HomeViewModel model(services);
    model.loadInventory({});
    model.startWatching();
    ASSERT_TRUE(model.isWatching());
    // The stream starts on its own queue and reports only what happens after: each round makes
    // our own folder anew and then a file in Documents, until Documents is reported.
    int round = 0;
    EXPECT_TRUE(pumpUntil([&] {
        ++round;
        QDir(own).removeRecursively();
        home.makeFile(".local/share/Vessa/storage-inventory.json", 10);
        // The path is made relative to the home. Each round uses a new file name, so every round
        // creates a fresh file.
        home.makeFile(QString(documents).mid(home.path().size() + 1) + QString("/report-%1.pdf").arg(round), 1000);
        // The predicate is never true, so this is a fixed 50 ms pump that gives the stream time to
        // deliver.
        test::pumpEventsUntil([] { return false; }, std::chrono::milliseconds(50));
        return model.dirtyBucketIDs().contains("documents");
    }));
    // The repeated re-creation of the own folder never marks library dirty.
    EXPECT_FALSE(model.dirtyBucketIDs().contains("library"));
}
