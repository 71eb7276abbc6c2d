#include "viewmodels/HomeViewModel.h"

#include "engine/StorageInventoryService.h"
#include "model/LocalizedStrings.h"
#include "model/StorageInventoryStore.h"
#include "platform/AppSupport.h"
#include "platform/SerialQueue.h"

#include "support/EventPump.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 10s;  // a bound on waiting for worker threads, never a pause

class FakeVolume final : public DiskVolumeReading {
public:
    DiskVolumeInfo read() const override
    {
        std::lock_guard held(mutex);
        return info;
    }
    void set(qint64 total, qint64 available)
    {
        std::lock_guard held(mutex);
        info = {total, available, "Disk", AvailableSpaceMetric::standard};
    }
    mutable std::mutex mutex;
    DiskVolumeInfo info{1'000'000, 400'000, "Disk", AvailableSpaceMetric::standard};
};

// Sizes folders from a table; held folders wait until released or stopped. Records calls.
class FakeSizer final : public StoragePathSizing {
public:
    qint64 size(const FileUrl& url) const override { return size(url, std::stop_token()); }
    qint64 size(const FileUrl& url, std::stop_token stop) const override
    {
        std::unique_lock lock(mutex);
        calls.push_back(url);
        changed.notify_all();
        changed.wait(lock, stop, [&] { return !held.contains(url); });
        if (held.contains(url)) return 0;
        const auto found = bytes.find(url);
        return found == bytes.end() ? 0 : found->second;
    }
    void setBytes(const QString& path, qint64 value)
    {
        std::lock_guard lock(mutex);
        bytes[path] = value;
    }
    void hold(const QString& path)
    {
        std::lock_guard lock(mutex);
        held.insert(path);
    }
    void release(const QString& path)
    {
        std::lock_guard lock(mutex);
        held.erase(path);
        changed.notify_all();
    }
    std::vector<QString> takeCalls()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
    bool waitForCall(const QString& path)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience,
                                [&] { return std::find(calls.begin(), calls.end(), path) != calls.end(); });
    }

    mutable std::mutex mutex;
    mutable std::condition_variable_any changed;
    std::map<QString, qint64> bytes;
    std::set<QString> held;
    mutable std::vector<QString> calls;
};

// A file event stream that reports only when the test says so, on the watcher's queue.
struct FakeStreams {
    class Stream final : public FileEventStream {
    public:
        explicit Stream(FakeStreams& owner) : owner_(owner) {}
        void setDispatchQueue(SerialQueue* queue) override { owner_.queue = queue; }
        bool start() override
        {
            std::lock_guard held(owner_.mutex);
            owner_.started = true;
            owner_.changed.notify_all();
            return true;
        }
        void stop() override {}
        void invalidate() override {}

    private:
        FakeStreams& owner_;
    };

    FileEventStreamFactory factory()
    {
        return [this](const QStringList& paths, double latency, FileEventStream::Callback callback) {
            watched = paths;
            this->latency = latency;
            this->callback = std::move(callback);
            return std::make_unique<Stream>(*this);
        };
    }
    // Reports on the watcher's queue and delivers what that posted to the main thread.
    bool waitForStart()
    {
        std::unique_lock held(mutex);
        return changed.wait_for(held, kPatience, [&] { return started; });
    }
    void report(const QStringList& paths)
    {
        ASSERT_TRUE(waitForStart());
        queue->sync([&] { callback(paths); });
        QCoreApplication::sendPostedEvents();
    }

    QStringList watched;
    double latency = 0;
    FileEventStream::Callback callback;
    SerialQueue* queue = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
};

bool pumpUntil(const std::function<bool()>& done)
{
    return test::pumpEventsUntil(done, kPatience);
}

// The standard places of a fake home, as the model makes them when given none.
Locations locationsOf(const QString& home)
{
    return Locations(HomePlaces::at(home), {});
}

std::vector<QString> pathsOf(const QString& home, const QString& id)
{
    for (const auto& bucket : StorageInventoryService::placeholderBuckets(locationsOf(home))) {
        if (bucket.id == id) return bucket.paths;
    }
    return {};
}

QString firstRootOf(const QString& home, const QString& id)
{
    for (const auto& [root, bucket] : StorageInventoryService::watchRoots(locationsOf(home))) {
        if (bucket == id) return root;
    }
    return {};
}

qint64 bytesOf(const std::optional<StorageDashboard>& dashboard, const QString& id)
{
    if (!dashboard) return -1;
    for (const auto& bucket : dashboard->buckets) {
        if (bucket.id == id) return bucket.bytes;
    }
    return -1;
}

QSet<QString> idSet(std::initializer_list<const char*> ids)
{
    QSet<QString> set;
    for (const char* id : ids) set.insert(id);
    return set;
}

class HomeViewModelTest : public ::testing::Test {
protected:
    HomeViewModelTest()
    {
        // Every measurable folder exists and measures 10 bytes unless a test says otherwise.
        for (const auto& bucket : StorageInventoryService::placeholderBuckets(locationsOf(home.path()))) {
            for (const QString& path : bucket.paths) {
                if (path.startsWith(home.path())) home.makeFolder(path.mid(home.path().size() + 1));
                sizer->setBytes(path, 10);
            }
        }
    }

    HomeViewModel::Services services()
    {
        HomeViewModel::Services s;
        s.volumeReader = volume;
        s.store = store;
        s.sizer = sizer;
        s.clock = clock;
        s.timers = clock;
        s.makeStream = streams.factory();
        s.places = HomePlaces::at(home.path());
        s.isBackgroundRefreshEnabled = [this] { return refreshEnabled; };
        return s;
    }
    std::unique_ptr<HomeViewModel> make() { return std::make_unique<HomeViewModel>(services()); }

    // A cache of every measurable bucket at 100 bytes, captured at the clock's time.
    void writeCache(std::vector<StorageCategoryBucket> extra = {})
    {
        auto buckets = StorageInventoryService::placeholderBuckets(locationsOf(home.path()));
        for (auto& bucket : buckets) bucket.bytes = 100;
        buckets.insert(buckets.end(), extra.begin(), extra.end());
        store->save({clock->now(), 600'000, buckets});
    }
    // Waits until nothing is being measured: no busy bucket, no measurement or re-measure running.
    bool settle(HomeViewModel& model)
    {
        return pumpUntil([&] {
            return model.pendingBucketIDs().isEmpty() && !model.isLoadingInventory() && !model.isRemeasuring();
        });
    }
    void setBucketBytes(const QString& id, qint64 total)
    {
        const auto paths = pathsOf(home.path(), id);
        for (std::size_t i = 0; i < paths.size(); ++i) sizer->setBytes(paths[i], i == 0 ? total : 0);
    }

    test::TempHome home;
    QTemporaryDir storeDir;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<FakeVolume> volume = std::make_shared<FakeVolume>();
    std::shared_ptr<FakeSizer> sizer = std::make_shared<FakeSizer>();
    std::shared_ptr<StorageInventoryStore> store =
        std::make_shared<StorageInventoryStore>(storeDir.path() + "/storage-inventory.json");
    FakeStreams streams;
    bool refreshEnabled = true;
};

}  // namespace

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
        if (c.watching) model->startWatching();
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
        const auto paths = pathsOf(home.path(), id);
        expected.insert(expected.end(), paths.begin(), paths.end());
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

    auto group = [](const QString& id, qint64 bytes) {
        CleanupGroup g;
        g.id = id;
        g.items.push_back({"/x/" + id, id, "/x/" + id, bytes, false, {}, std::nullopt});
        return g;
    };
    model->loadInventory({group("downloads.stale", 700), group("trash", 50)});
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
    EXPECT_TRUE(model->shortcutsForBucket(*documents).empty());
    EXPECT_EQ(model->dashboard()->cleanupInsights->explainedBytes, 0);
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

TEST(HomeViewModelPaths, ReportedPathsMatchTheFirstRootThatHoldsThem)
{
    const std::vector<std::pair<QString, QString>> roots = {
        {"/h/Documents", "documents"}, {"/h", "everything"}, {"/h/Documents/Deep", "deep"}};
    struct Case {
        const char* path;
        std::optional<QString> bucket;
    };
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
    EXPECT_EQ(streams.latency, 3.0);
    const QString documents = firstRootOf(home.path(), "documents");
    auto report = [&](const QString& path) {
        streams.report({path});
        EXPECT_EQ(model->dirtyBucketIDs(), idSet({"documents"}));
    };

    // One report re-measures 5 s later.
    report(documents + "/a.txt");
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

    // The next report starts a new 5 s wait.
    report(documents + "/c.txt");
    clock->advance(4999ms);
    EXPECT_TRUE(model->pendingBucketIDs().isEmpty());
    clock->advance(1ms);
    EXPECT_FALSE(model->pendingBucketIDs().isEmpty());
    ASSERT_TRUE(settle(*model));
}

TEST_F(HomeViewModelTest, ReindexOfOneBucketSavesEveryCachedBucket)
{
    writeCache();
    auto model = make();
    model->loadInventory({});
    model->startWatching();
    setBucketBytes("documents", 777);
    clock->advance(1min);
    model->markDirtyPaths({firstRootOf(home.path(), "documents")});
    clock->advance(5s);
    ASSERT_TRUE(settle(*model));
    model->waitForPendingSaves();
    const auto saved = store->load();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->capturedAt, clock->now());
    std::map<QString, qint64> bytes;
    for (const auto& bucket : saved->buckets) bytes[bucket.id] = bucket.bytes;
    EXPECT_EQ(bytes,
              (std::map<QString, qint64>{{"applications", 100}, {"documents", 777}, {"library", 100}, {"media", 100}}));
}

TEST_F(HomeViewModelTest, WithTheSwitchOffThereIsNoWatcherAndTheShortWindow)
{
    refreshEnabled = false;
    clock->set(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    writeCache();
    auto model = make();
    model->startWatching();
    EXPECT_FALSE(model->isWatching());
    EXPECT_FALSE(streams.callback);
    clock->advance(10min);
    model->loadInventory({});
    clock->advance(1s);
    EXPECT_FALSE(model->pendingBucketIDs().isEmpty());
    ASSERT_TRUE(settle(*model));
}

// The application's own data folder may lie under a watched folder: its saves are not changes.
TEST_F(HomeViewModelTest, OwnWritesAreNotStorageChanges)
{
    test::ScopedEnvironment environment;
    const QString documents = firstRootOf(home.path(), "documents");
    ASSERT_TRUE(documents.startsWith(home.path() + "/"));
    environment.set("XDG_DATA_HOME", (documents + "/data").toStdString());
    const QString dataFolder = AppSupport::vessaDirectory();
    ASSERT_TRUE(dataFolder.startsWith(documents + "/"));

    writeCache();
    auto services = this->services();
    services.ownFolders = HomeViewModel::applicationWriteFolders(services.places);
    HomeViewModel model(services);
    model.loadInventory({});
    model.startWatching();
    for (const QString& path : {dataFolder, dataFolder + "/", dataFolder + "/storage-inventory.json"}) {
        model.markDirtyPaths({path});
        EXPECT_TRUE(model.dirtyBucketIDs().isEmpty()) << path.toStdString();
    }
    EXPECT_EQ(clock->pendingTimers(), 0);
    // The folder holding it is still the user's.
    model.markDirtyPaths({documents + "/data"});
    EXPECT_EQ(model.dirtyBucketIDs(), idSet({"documents"}));
}

// A report during a re-measure cancels it: what it had not finished is measured with the
// next one, and only that complete re-measure is saved.
TEST_F(HomeViewModelTest, ACancelledRemeasureLosesNothingAndSavesNothingStale)
{
    writeCache();
    auto model = make();
    model->loadInventory({});
    model->startWatching();
    const QString documents = firstRootOf(home.path(), "documents");
    const QString media = firstRootOf(home.path(), "media");
    setBucketBytes("documents", 500);
    setBucketBytes("media", 900);
    QFile::remove(store->fileURL());

    model->markDirtyPaths({documents + "/a", media + "/b"});
    const QString mediaFirst = pathsOf(home.path(), "media").front();
    sizer->hold(mediaFirst);
    clock->advance(5s);
    ASSERT_TRUE(sizer->waitForCall(mediaFirst));
    ASSERT_TRUE(pumpUntil([&] { return bytesOf(model->dashboard(), "documents") == 500; }));

    // A new change arrives while media is being sized.
    model->markDirtyPaths({documents + "/c"});
    EXPECT_TRUE(model->pendingBucketIDs().isEmpty());
    EXPECT_EQ(model->dirtyBucketIDs(), idSet({"documents", "media", "system"}));
    sizer->release(mediaFirst);
    model->waitForPendingSaves();
    EXPECT_FALSE(QFile::exists(store->fileURL()));
    EXPECT_EQ(bytesOf(model->dashboard(), "media"), 100);  // the interrupted figure is not shown

    clock->advance(5s);
    ASSERT_TRUE(settle(*model));
    model->waitForPendingSaves();
    const auto saved = store->load();
    ASSERT_TRUE(saved.has_value());
    std::map<QString, qint64> bytes;
    for (const auto& bucket : saved->buckets) bytes[bucket.id] = bucket.bytes;
    EXPECT_EQ(bytes["documents"], 500);
    EXPECT_EQ(bytes["media"], 900);
    EXPECT_EQ(bytesOf(model->dashboard(), "media"), 900);
}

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

    // Every folder was sized once: one measurement.
    auto calls = sizer->takeCalls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(std::adjacent_find(calls.begin(), calls.end()), calls.end());
    std::size_t folders = 0;
    for (const auto& bucket : StorageInventoryService::placeholderBuckets(locationsOf(home.path())))
        folders += bucket.paths.size();
    EXPECT_EQ(calls.size(), folders);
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
TEST_F(HomeViewModelTest, ChangesDuringTheFirstMeasurementAreMeasuredAfterIt)
{
    const QString libraryFirst = pathsOf(home.path(), "library").front();
    sizer->hold(libraryFirst);
    auto model = make();
    model->loadInventory({});
    model->startWatching();
    ASSERT_TRUE(pumpUntil([&] { return !model->pendingBucketIDs().contains("documents"); }));
    setBucketBytes("documents", 4242);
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
    EXPECT_EQ(saved["library"], qint64(10 * pathsOf(home.path(), "library").size()));
}
