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
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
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
        if (url == gated) {
            ++gatedWaiting;
            changed.notify_all();
            const bool opened = changed.wait(lock, stop, [&] { return gateOpenings > 0; });
            --gatedWaiting;
            if (!opened) {
                ++gatedStopped;
                return 0;
            }
            --gateOpenings;
        }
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
    // Every sizing of the gated path waits for its own openGate().
    void openGate()
    {
        std::lock_guard lock(mutex);
        ++gateOpenings;
        changed.notify_all();
    }
    bool waitForGatedWaiter()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return gatedWaiting > 0; });
    }
    int gatedStoppedCount() const
    {
        std::lock_guard lock(mutex);
        return gatedStopped;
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
    QString gated;
    mutable int gatedWaiting = 0;
    mutable int gateOpenings = 0;
    mutable int gatedStopped = 0;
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
        bool seesEverything() const override { return owner_.seesEverything; }
        void setIgnoredPaths(const QStringList& paths) override { owner_.ignored = paths; }

    private:
        FakeStreams& owner_;
    };

    FileEventStreamFactory factory()
    {
        return [this](const QStringList& paths, double latency,
                      FileEventStream::Callback callback) -> std::unique_ptr<FileEventStream> {
            if (refuse) return nullptr;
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
    QStringList ignored;
    double latency = 0;
    FileEventStream::Callback callback;
    SerialQueue* queue = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool refuse = false;                    // the system gives no stream
    std::atomic<bool> seesEverything{true};  // false: a limit, a refused root, a failure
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

// The folders of other buckets inside this folder: sized again, to be taken out of it.
std::vector<QString> nestedIn(const QString& home, const QString& folder)
{
    std::vector<QString> nested;
    for (const auto& [root, id] : StorageInventoryService::watchRoots(locationsOf(home))) {
        if (root.startsWith(folder + "/")) nested.push_back(root);
    }
    return nested;
}

// What a bucket measures when every folder sizes 10 bytes.
qint64 tenPerFolder(const QString& home, const QString& id)
{
    qint64 total = 0;
    for (const QString& path : pathsOf(home, id)) total += 10 - 10 * qint64(nestedIn(home, path).size());
    return total;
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

CleanupGroup group(const QString& id, const QString& path, qint64 bytes)
{
    CleanupGroup g;
    g.id = id;
    g.items.push_back({path, id, path, bytes, false, {}, std::nullopt});
    return g;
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
        streams.started = false;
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
TEST_F(HomeViewModelTest, AWatcherThatCannotSeeEverythingKeepsTheShortWindow)
{
    struct Case {
        const char* name;
        bool refused;
        bool seesEverything;
        std::chrono::seconds age;
        bool fresh;
    };
    const Case cases[] = {
        {"sees all, 1 h", false, true, 1h, true},
        {"blind somewhere, 9 min", false, false, 9min, true},
        {"blind somewhere, 1 h", false, false, 1h, false},
        {"no stream, 1 h", true, true, 1h, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock->set(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        writeCache();
        streams.refuse = c.refused;
        streams.seesEverything = c.seesEverything;
        streams.started = false;
        auto model = make();
        model->startWatching();
        ASSERT_TRUE(model->isWatching());
        if (!c.refused) {
            ASSERT_TRUE(streams.waitForStart());
        }
        clock->advance(c.age);
        model->loadInventory({});
        clock->advance(1s);
        EXPECT_EQ(model->pendingBucketIDs().isEmpty(), c.fresh);
        ASSERT_TRUE(settle(*model));
    }
}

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
    model->loadInventory({group("downloads.stale", downloads + "/old.zip", 700), group("trash", trash + "/x", 50)});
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

// A bucket's findings are those inside its own folders: projects elsewhere in the home and a
// folder of another bucket inside one of its folders are not its own.
TEST_F(HomeViewModelTest, ABucketListsOnlyTheFindingsInsideItsFolders)
{
    writeCache();
    auto model = make();
    const QString cache = home.at(".cache");
    const QString flatpak = home.at(".local/share/flatpak");
    model->loadInventory({
        group("project.artifacts", home.at("code/app/node_modules"), 61'000),
        group("discover.caches", cache + "/browser", 50),
        group("discover.caches", flatpak + "/.cache/x", 20),
        group("trash", home.at(".local/share/Trash/files/x"), 30),
        group("downloads.stale", firstRootOf(home.path(), "documents") + "/big.iso", 900),
    });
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

// A browser writes its cache every few seconds and the library takes 4 s to size: the
// re-measures must still come to an end, be saved, and leave nothing behind.
TEST_F(HomeViewModelTest, ASteadyTrickleOfReportsStillEndsAndSavesItsRemeasures)
{
    writeCache();
    auto model = make();
    model->loadInventory({});
    model->startWatching();
    const QString library = firstRootOf(home.path(), "library");
    sizer->gated = pathsOf(home.path(), "library").front();

    int started = 0;
    std::set<QDateTime> saves;
    std::optional<QDateTime> sizingSince;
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
    for (int second = 1; second <= 180; ++second) tick(second % 3 == 0);
    for (int second = 1; second <= 60; ++second) tick(false);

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
    // The stream is told to leave them out, their creation included.
    ASSERT_TRUE(streams.waitForStart());
    EXPECT_TRUE(streams.ignored.contains(dataFolder)) << streams.ignored.join(" ").toStdString();
    for (const QString& path : {dataFolder, dataFolder + "/", dataFolder + "/storage-inventory.json"}) {
        model.markDirtyPaths({path});
        EXPECT_TRUE(model.dirtyBucketIDs().isEmpty()) << path.toStdString();
    }
    EXPECT_EQ(clock->pendingTimers(), 0);
    // The folder holding it is still the user's.
    model.markDirtyPaths({documents + "/data"});
    EXPECT_EQ(model.dirtyBucketIDs(), idSet({"documents"}));
}

// A report during a re-measure does not stop it: it ends, is saved, and the bucket changed
// meanwhile is measured again afterwards.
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
    EXPECT_EQ(saved["library"], tenPerFolder(home.path(), "library"));
}
