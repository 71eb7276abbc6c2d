/*
 * Tests StorageInventoryService. It sizes the folders of the applications, documents, media and
 * library buckets through a StoragePathSizing on worker threads and delivers each bucket as it
 * finishes. It then sends a Finished update listing every bucket in table order, with a system
 * bucket for the used bytes no bucket explains, and only then calls the finished callback. Gate
 * and GatedSizer hold chosen folders until a test releases them or the measurement is stopped, and
 * record every sizing call, so tests can steer the order in which buckets finish and see what a
 * cancel interrupts. measureBuckets is tested separately: it measures chosen ids one bucket at a
 * time, in id order.
 */
#include "engine/StorageInventoryService.h"

#include "support/EventPump.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <limits>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

const QString kHome = QStringLiteral("/home/tester");
// A home that is not there: the standard places, English user folders.
const Locations kLocations(HomePlaces::at(kHome), {});
constexpr auto kPatience = 5s;  // a bound on waiting for threads, never a pause

// The test's side of a GatedSizer: what each folder measures, which folders wait until
// released (or stopped), and what the sizer saw. Outlives the sizer.
struct Gate {
    // goneFuture is taken from the promise here, so waitUntilSizerGone still works after the sizer
    // has already set it.
    Gate(std::map<QString, qint64> sizes, std::set<QString> heldFolders)
        : bytes(std::move(sizes)), held(std::move(heldFolders)), goneFuture(gone.get_future())
    {
    }

    // Erasing under the lock and notifying wakes a sizer waiting on that url, which then returns
    // its bytes.
    void release(const QString& url)
    {
        std::lock_guard lock(mutex);
        held.erase(url);
        changed.notify_all();
    }
    // True once at least count sizings have begun, false after kPatience.
    bool waitForCalls(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return calls.size() >= count; });
    }
    // True once the sizer is destroyed, that is once every worker has let go of it.
    bool waitUntilSizerGone() { return goneFuture.wait_for(kPatience) == std::future_status::ready; }

    std::map<QString, qint64> bytes;
    std::set<QString> held;
    std::mutex mutex;
    // A condition_variable_any, for the wait in GatedSizer that also wakes on the sizing's
    // stop_token.
    std::condition_variable_any changed;
    // Every url asked for, in call order; the tests read it without the lock only after the sizer
    // is gone.
    std::vector<QString> calls;
    // Sizings that returned because of a stop while their folder was still held.
    int abandoned = 0;
    // Set by the sizer's destructor.
    std::promise<void> gone;
    std::future<void> goneFuture;
};

class GatedSizer final : public StoragePathSizing {
public:
    // Holds only a reference: the Gate must outlive the sizer and every thread that uses it.
    explicit GatedSizer(Gate& gate) : gate_(gate) {}
    ~GatedSizer() override { gate_.gone.set_value(); }

    // A default stop_token is never stopped, so a held folder waits here until it is released.
    qint64 size(const FileUrl& url) const override { return size(url, std::stop_token()); }
    qint64 size(const FileUrl& url, std::stop_token stop) const override
    {
        // Records the call and wakes waitForCalls before blocking, so a test sees that a sizing
        // has begun while it is still held.
        std::unique_lock lock(gate_.mutex);
        gate_.calls.push_back(url);
        gate_.changed.notify_all();
        // Returns once the folder is released or a stop is requested.
        gate_.changed.wait(lock, stop, [&] { return !gate_.held.contains(url); });
        // A folder still held means the stop woke the wait, so the sizing is counted as abandoned
        // and reports 0 bytes.
        if (gate_.held.contains(url)) {
            ++gate_.abandoned;
            return 0;
        }
        const auto found = gate_.bytes.find(url);
        // Folders with no entry in bytes measure 0.
        return found == gate_.bytes.end() ? 0 : found->second;
    }

private:
    Gate& gate_;
};

// What a consumer received, from whichever thread delivered it.
class Received {
public:
    void onUpdate(StorageInventoryUpdate update)
    {
        std::lock_guard lock(mutex_);
        // Bucket updates are kept in arrival order; any other update is taken as Finished and its
        // list is stored.
        if (const auto* bucket = std::get_if<StorageInventoryUpdate::Bucket>(&update.value)) {
            bucketIDs_.push_back(bucket->bucket.id);
            buckets_.push_back(bucket->bucket);
        } else {
            finished_ = std::get<StorageInventoryUpdate::Finished>(update.value).buckets;
        }
        changed_.notify_all();
    }
    void onFinished()
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        // Records whether Finished had arrived before this callback.
        endedAfterFinished_ = finished_.has_value();
        changed_.notify_all();
    }
    bool waitForBuckets(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return bucketIDs_.size() >= count; });
    }
    bool waitForEnd()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return ended_; });
    }

    std::vector<QString> bucketIDs()
    {
        std::lock_guard lock(mutex_);
        return bucketIDs_;
    }
    std::vector<StorageCategoryBucket> buckets()
    {
        std::lock_guard lock(mutex_);
        return buckets_;
    }
    std::optional<std::vector<StorageCategoryBucket>> finished()
    {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    bool ended()
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    bool endedAfterFinished()
    {
        std::lock_guard lock(mutex_);
        return endedAfterFinished_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<QString> bucketIDs_;
    std::vector<StorageCategoryBucket> buckets_;
    std::optional<std::vector<StorageCategoryBucket>> finished_;
    bool ended_ = false;
    bool endedAfterFinished_ = false;
};

// received is captured by reference, so each test declares it before the handle that can still
// deliver to it.
StreamHandle measure(std::shared_ptr<const StoragePathSizing> sizer, qint64 usedBytes, Received& received,
                     Poster poster = directPoster())
{
    return StorageInventoryService::measure(
        kLocations, std::move(sizer), usedBytes, std::move(poster),
        [&received](StorageInventoryUpdate update) { received.onUpdate(std::move(update)); },
        [&received] { received.onFinished(); });
}

std::vector<QString> idsOf(const std::vector<StorageCategoryBucket>& buckets)
{
    std::vector<QString> ids;
    for (const auto& bucket : buckets) ids.push_back(bucket.id);
    return ids;
}

// Bucket sums from these: applications 101, documents 22, media 10, library 5000; 5133 in all,
// which leaves a system bucket of 10,000 − 5133 = 4867.
const std::map<QString, qint64> kSizes = {
    {kHome + "/Applications", 100}, {kHome + "/.local/share/flatpak", 1}, {kHome + "/Documents", 20}, {kHome + "/Desktop", 2},
    {kHome + "/Pictures", 7},       {kHome + "/Music", 3}, {kHome + "/Library", 5000},
};

}  // namespace

TEST(StorageInventoryService, BucketsArriveAsTheyFinishAndTheEndListsThemInTableOrder)
{
    // Applications is held on its second folder: its first lies inside the library's and is
    // sized there too.
    const QString first[] = {kHome + "/Pictures", kHome + "/.cache", kHome + "/Applications", kHome + "/Documents"};
    // Each held folder blocks one bucket, so each release below lets exactly one bucket finish.
    Gate gate(kSizes, std::set<QString>(std::begin(first), std::end(first)));
    Received received;
    // 10,000 used bytes, more than the buckets hold, so system comes out positive.
    StreamHandle handle = measure(std::make_shared<GatedSizer>(gate), 10'000, received);

    // Media, then library, then applications, then documents finish.
    for (std::size_t i = 0; i < std::size(first); ++i) {
        gate.release(first[i]);
        // Waits for bucket i + 1 before releasing the next folder, which fixes the delivery order.
        ASSERT_TRUE(received.waitForBuckets(i + 1));
    }
    ASSERT_TRUE(received.waitForEnd());
    // Once the sizer is gone no worker is still running, so gate.calls can be read below.
    ASSERT_TRUE(gate.waitUntilSizerGone());
    EXPECT_EQ(received.bucketIDs(), (std::vector<QString>{"media", "library", "applications", "documents"}));
    // The Finished list arrived before the end callback.
    EXPECT_TRUE(received.endedAfterFinished());

    const auto finished = received.finished();
    ASSERT_TRUE(finished.has_value());
    // Table order, not finish order, with system last: applications 1 + 100, documents 20 + 2,
    // media 7 + 3, library 5000, although the applications folder inside .local measures 1,
    // because .local itself measures 0 here.
    const std::vector<StorageCategoryBucket> expected = {
        {"applications",
         "home.storage.bucket.applications",
         "app.badge",
         101,
         {kHome + "/.local/share/flatpak", kHome + "/Applications"},
         std::vector<QString>{"apps"}},
        {"documents",
         "home.storage.bucket.documents",
         "doc.text",
         22,
         {kHome + "/Documents", kHome + "/Desktop", kHome + "/Downloads"},
         std::vector<QString>{"downloads"}},
        {"media",
         "home.storage.bucket.media",
         "photo.on.rectangle",
         10,
         {kHome + "/Pictures", kHome + "/Videos", kHome + "/Movies", kHome + "/Music"},
         std::nullopt},
        {"library",
         "home.storage.bucket.library",
         "books.vertical",
         5000,
         {kHome + "/.cache", kHome + "/.config", kHome + "/.local", kHome + "/Library"},
         std::vector<QString>{"caches", "nodejs", "xcode-builds", "swift-apple", "containers-vms", "system", "backups",
                              "simulators"}},
        {"system", "home.storage.bucket.system", "internaldrive", 10'000 - 5133, {}, std::nullopt},
    };
    EXPECT_EQ(*finished, expected);

    // Every folder of every bucket was sized once, missing ones included, and the applications'
    // folder inside the library's once more, to be taken out of the library.
    std::vector<QString> calls = gate.calls;
    // Workers run at the same time, so calls come in no fixed order and are sorted before
    // comparing.
    std::sort(calls.begin(), calls.end());
    // Starts with the folder that is sized a second time; the loop adds it again from the
    // applications paths.
    std::vector<QString> folders = {kHome + "/.local/share/flatpak"};
    for (const auto& bucket : expected) folders.insert(folders.end(), bucket.paths.begin(), bucket.paths.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(calls, folders);
}

// On Linux, Applications holds what the user installed in the home folder: ~/Applications and
// the per-user Flatpak installation, which lies inside ~/.local and so is taken out of Library.
TEST(StorageInventoryService, ApplicationsHoldTheHomesAppsAndNoByteCountsTwice)
{
    // Applications is 50 + 300 = 350; library is .local's 1000 less the 300 inside it, plus
    // .cache's 7, which is 707.
    Gate gate({{kHome + "/Applications", 50}, {kHome + "/.local/share/flatpak", 300}, {kHome + "/.local", 1000},
               {kHome + "/.cache", 7}},
              {});
    Received received;
    StreamHandle handle = measure(std::make_shared<GatedSizer>(gate), 10'000, received);
    ASSERT_TRUE(received.waitForEnd());
    ASSERT_TRUE(gate.waitUntilSizerGone());
    std::map<QString, qint64> bytes;
    const auto finished = received.finished();
    for (const auto& bucket : finished.value()) bytes[bucket.id] = bucket.bytes;
    EXPECT_EQ(bytes["applications"], 350);
    EXPECT_EQ(bytes["library"], 1000 - 300 + 7);
    // 10,000 − 350 − 707 = 8943, so each byte is subtracted once.
    EXPECT_EQ(bytes["system"], 10'000 - 50 - 1000 - 7);
}

TEST(StorageInventoryService, SystemBucketIsTheUnexplainedRestAndNeverNegative)
{
    struct Case {
        qint64 used;
        qint64 system;
    };
    // 4867 at the usual usage; used bytes equal to the buckets' sum of 5133 leave 0, and less than
    // the sum, or nothing used, also gives 0 rather than a negative.
    const Case cases[] = {{10'000, 4867}, {5133, 0}, {100, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        Gate gate(kSizes, {});
        Received received;
        StreamHandle handle = measure(std::make_shared<GatedSizer>(gate), c.used, received);
        ASSERT_TRUE(received.waitForEnd());
        const auto finished = received.finished();
        ASSERT_TRUE(finished.has_value());
        // System is the last entry of the Finished list.
        EXPECT_EQ(finished->back().id, "system");
        EXPECT_EQ(finished->back().bytes, c.system);
        // The system bucket names no folders.
        EXPECT_TRUE(finished->back().paths.empty());
        // The sizer keeps a reference to this iteration's gate, so the gate must not be destroyed
        // before the sizer is.
        ASSERT_TRUE(gate.waitUntilSizerGone());
    }
}

TEST(StorageInventoryService, CancellingStopsTheSizingsAndDeliversNothingMore)
{
    enum class Stop { cancel, dropHandle };
    for (const Stop how : {Stop::cancel, Stop::dropHandle}) {
        SCOPED_TRACE(how == Stop::cancel ? "cancel" : "drop handle");
        // The first folder of each of the four buckets, so every bucket is blocked in its first
        // sizing.
        Gate gate(kSizes, {kHome + "/.local/share/flatpak", kHome + "/Documents", kHome + "/Pictures", kHome + "/.cache"});
        Received received;
        std::optional<StreamHandle> handle = measure(std::make_shared<GatedSizer>(gate), 10'000, received);
        // All four buckets have begun sizing before the stop.
        ASSERT_TRUE(gate.waitForCalls(4));

        if (how == Stop::cancel) {
            handle->cancel();
        } else {
            // Dropping the handle must stop the measurement just as cancel does.
            handle.reset();
        }
        ASSERT_TRUE(gate.waitUntilSizerGone());

        EXPECT_EQ(gate.abandoned, 4);      // the stop reached the sizings under way
        EXPECT_EQ(gate.calls.size(), 4u);  // and no bucket went on to its next folder
        // Nothing is delivered after the stop, not even the end callback.
        EXPECT_TRUE(received.bucketIDs().empty());
        EXPECT_FALSE(received.finished().has_value());
        EXPECT_FALSE(received.ended());
    }
}

TEST(StorageInventoryService, CancellingMidwayKeepsWhatArrivedAndEndsWithoutTheList)
{
    const QString mediaFirst = kHome + "/Pictures";
    Gate gate(kSizes, {kHome + "/.local/share/flatpak", kHome + "/Documents", mediaFirst, kHome + "/.cache"});
    Received received;
    StreamHandle handle = measure(std::make_shared<GatedSizer>(gate), 10'000, received);
    // Only media can finish now; the other three stay blocked in their first folders.
    gate.release(mediaFirst);
    ASSERT_TRUE(received.waitForBuckets(1));
    ASSERT_TRUE(gate.waitForCalls(7));  // media's four folders and the other buckets' first ones
    handle.cancel();
    ASSERT_TRUE(gate.waitUntilSizerGone());

    EXPECT_EQ(received.bucketIDs(), std::vector<QString>{"media"});
    // Pictures' 7 plus Music's 3.
    EXPECT_EQ(received.buckets().front().bytes, 10);
    EXPECT_FALSE(received.finished().has_value());
    // A cancel suppresses the end callback even when some buckets were already delivered.
    EXPECT_FALSE(received.ended());
    // The three first folders that were still blocked.
    EXPECT_EQ(gate.abandoned, 3);
    EXPECT_EQ(gate.calls.size(), 7u);
}

TEST(StorageInventoryService, DeliversOnTheOwnersThreadAndDropsWhatIsQueuedAfterACancel)
{
    // Lives across both blocks; queuedPoster posts the deliveries to this object's thread, which
    // is the test's thread.
    QObject owner;
    {
        Gate gate(kSizes, {});
        Received received;
        std::vector<Qt::HANDLE> threads;
        StreamHandle handle = StorageInventoryService::measure(
            kLocations, std::make_shared<GatedSizer>(gate), 10'000, queuedPoster(&owner),
            [&](StorageInventoryUpdate update) {
                threads.push_back(QThread::currentThreadId());
                received.onUpdate(std::move(update));
            },
            [&] { received.onFinished(); });
        // Queued deliveries run only while events are processed on this thread, so the test pumps
        // events until the end callback arrives.
        ASSERT_TRUE(test::pumpEventsUntil([&] { return received.ended(); }));
        // Four buckets and the Finished update.
        EXPECT_EQ(threads.size(), 5u);
        for (const Qt::HANDLE thread : threads) EXPECT_EQ(thread, QThread::currentThreadId());
        ASSERT_TRUE(gate.waitUntilSizerGone());
    }
    {
        Gate gate(kSizes, {});
        Received received;
        StreamHandle handle = StorageInventoryService::measure(
            kLocations, std::make_shared<GatedSizer>(gate), 10'000, queuedPoster(&owner),
            [&](StorageInventoryUpdate update) { received.onUpdate(std::move(update)); },
            [&] { received.onFinished(); });
        // Everything is posted once the workers are done; none of it is delivered yet.
        ASSERT_TRUE(gate.waitUntilSizerGone());
        // Cancelling before the queued events run must drop them.
        handle.cancel();
        // Runs the queued deliveries now; none of them may reach the callbacks.
        QCoreApplication::processEvents();
        EXPECT_TRUE(received.bucketIDs().empty());
        EXPECT_FALSE(received.ended());
    }
}

TEST(StorageInventoryService, DerivedViewsOfTheBucketTable)
{
    // The four measured buckets in table order; system is derived, not measured.
    EXPECT_EQ(StorageInventoryService::measurableBucketIDs(),
              (std::vector<QString>{"applications", "documents", "media", "library"}));

    // With or without a trailing slash, the home gives the same paths and no doubled separator.
    for (const QString& home : {QString("/Users/h"), QString("/Users/h/")}) {
        SCOPED_TRACE(home.toStdString());
        const std::vector<std::pair<QString, QString>> expected = {
            {"/Users/h/.local/share/flatpak", "applications"},
            {"/Users/h/Applications", "applications"},
            {"/Users/h/Documents", "documents"},
            {"/Users/h/Desktop", "documents"},
            {"/Users/h/Downloads", "documents"},
            {"/Users/h/Pictures", "media"},
            {"/Users/h/Videos", "media"},
            {"/Users/h/Movies", "media"},
            {"/Users/h/Music", "media"},
            {"/Users/h/.cache", "library"},
            {"/Users/h/.config", "library"},
            {"/Users/h/.local", "library"},
            {"/Users/h/Library", "library"},
        };
        // Each folder is paired with its bucket in table order; the applications folder inside
        // .local is listed under applications, and .local under library.
        EXPECT_EQ(StorageInventoryService::watchRoots(Locations(HomePlaces::at(home), {})), expected);
    }

    // Placeholders list the measurable buckets with zero bytes and their resolved folders.
    const auto placeholders = StorageInventoryService::placeholderBuckets(Locations(HomePlaces::at("/Users/h"), {}));
    ASSERT_EQ(idsOf(placeholders), StorageInventoryService::measurableBucketIDs());
    for (const auto& bucket : placeholders) {
        SCOPED_TRACE(bucket.id.toStdString());
        EXPECT_EQ(bucket.bytes, 0);
        EXPECT_EQ(bucket.titleKey, "home.storage.bucket." + bucket.id);
        // Every bucket except media names cleanup categories.
        EXPECT_EQ(bucket.cleanupCategoryIDs.has_value(), bucket.id != "media");
    }
    // Index 2 is media.
    EXPECT_EQ(placeholders[2].paths,
              (std::vector<QString>{"/Users/h/Pictures", "/Users/h/Videos", "/Users/h/Movies", "/Users/h/Music"}));

    // The placeholders sum to 0, so all 777 used bytes go to system.
    const auto system = StorageInventoryService::systemBucket(placeholders, 777);
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(*system,
              (StorageCategoryBucket{"system", "home.storage.bucket.system", "internaldrive", 777, {}, std::nullopt}));
}

TEST(StorageInventoryService, SystemBucketSubtractsEveryGivenBucket)
{
    auto withBytes = [](const QString& id, qint64 bytes) {
        return StorageCategoryBucket{id, "k", "i", bytes, {}, std::nullopt};
    };
    struct Case {
        const char* name;
        std::vector<StorageCategoryBucket> buckets;
        qint64 used;
        qint64 system;
    };
    // Used bytes minus the sum of every bucket given, whatever its id, and never below 0; the sum
    // itself stops at the largest qint64, so the maximum minus the maximum gives 0 instead of
    // wrapping.
    const Case cases[] = {
        {"none", {}, 50, 50},
        {"some", {withBytes("media", 10), withBytes("library", 15)}, 50, 25},
        {"any id counts", {withBytes("media", 10), withBytes("elsewhere", 5)}, 50, 35},
        {"more than used", {withBytes("media", 60)}, 50, 0},
        {"negative used", {}, -4, 0},
        {"sums stop at the largest count",
         {withBytes("media", std::numeric_limits<qint64>::max()), withBytes("library", 5)},
         std::numeric_limits<qint64>::max(),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // systemBucket gives a value in every case here, the empty list included.
        EXPECT_EQ(StorageInventoryService::systemBucket(c.buckets, c.used)->bytes, c.system);
    }
}

namespace {

// What a consumer of a measurement of chosen buckets received.
class ReceivedBuckets {
public:
    void onBucket(StorageBucketMeasurement measurement)
    {
        std::lock_guard lock(mutex_);
        measurements_.push_back(std::move(measurement));
        changed_.notify_all();
    }
    void onFinished()
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return measurements_.size() >= count; });
    }
    bool waitForEnd()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return ended_; });
    }
    std::vector<StorageBucketMeasurement> measurements()
    {
        std::lock_guard lock(mutex_);
        return measurements_;
    }
    bool ended()
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<StorageBucketMeasurement> measurements_;
    bool ended_ = false;
};

StreamHandle measureChosen(std::vector<QString> ids, std::shared_ptr<const StoragePathSizing> sizer,
                           ReceivedBuckets& received)
{
    return StorageInventoryService::measureBuckets(
        std::move(ids), kLocations, std::move(sizer), directPoster(),
        [&received](StorageBucketMeasurement measurement) { received.onBucket(std::move(measurement)); },
        [&received] { received.onFinished(); });
}

// Every folder of every bucket measures its position in the table plus one, so a bucket's sum
// tells which folders it took.
std::map<QString, qint64> numberedFolders()
{
    std::map<QString, qint64> sizes;
    qint64 next = 1;
    // Walks the placeholders in table order, so with kLocations the documents folders get 3, 4 and
    // 5 and sum to 12.
    for (const auto& bucket : StorageInventoryService::placeholderBuckets(kLocations)) {
        for (const QString& path : bucket.paths) sizes[path] = next++;
    }
    return sizes;
}

StorageCategoryBucket placeholder(const QString& id)
{
    for (auto bucket : StorageInventoryService::placeholderBuckets(kLocations)) {
        if (bucket.id == id) return bucket;
    }
    // An id not in the table gives a default bucket.
    return {};
}

}  // namespace

TEST(StorageInventoryService, ChosenBucketsAreMeasuredOneAfterAnotherInIdOrder)
{
    const auto sizes = numberedFolders();
    Gate gate(sizes, {});
    ReceivedBuckets received;
    // Duplicate, unknown and system ids are mixed in to show how the list is normalized.
    StreamHandle handle = measureChosen({"media", "system", "documents", "elsewhere", "documents"},
                                        std::make_shared<GatedSizer>(gate), received);
    ASSERT_TRUE(received.waitForEnd());
    ASSERT_TRUE(gate.waitUntilSizerGone());

    const auto measurements = received.measurements();
    std::vector<QString> ids;
    for (const auto& m : measurements) ids.push_back(m.id);
    // Sorted by id with the duplicate documents removed; unknown and system ids still get a
    // measurement.
    EXPECT_EQ(ids, (std::vector<QString>{"documents", "elsewhere", "media", "system"}));
    ASSERT_EQ(measurements.size(), 4u);
    // elsewhere and system come with no bucket.
    EXPECT_FALSE(measurements[1].bucket.has_value());
    EXPECT_FALSE(measurements[3].bucket.has_value());

    // Folders are sized bucket by bucket, never interleaved, and summed into the bucket.
    std::vector<QString> expectedCalls;
    for (const QString& id : {QStringLiteral("documents"), QStringLiteral("media")}) {
        StorageCategoryBucket expected = placeholder(id);
        for (const QString& path : expected.paths) {
            // For documents this sums 3 + 4 + 5 = 12.
            expected.bytes += sizes.at(path);
            expectedCalls.push_back(path);
        }
        const auto& got = id == "documents" ? measurements[0] : measurements[2];
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(got.bucket.has_value());
        EXPECT_EQ(*got.bucket, expected);
    }
    // Exactly documents' folders, then media's, each bucket in its own folder order.
    EXPECT_EQ(gate.calls, expectedCalls);
}

TEST(StorageInventoryService, AStopDropsTheBucketItInterruptedAndEverythingAfter)
{
    const StorageCategoryBucket library = placeholder("library");
    ASSERT_FALSE(library.paths.empty());
    // Holding library's first folder stops the run inside library.
    Gate gate(numberedFolders(), {library.paths.front()});
    ReceivedBuckets received;
    StreamHandle handle =
        measureChosen({"media", "documents", "library"}, std::make_shared<GatedSizer>(gate), received);
    // Documents, first in id order, has finished.
    ASSERT_TRUE(received.waitFor(1));
    const std::size_t documentsFolders = placeholder("documents").paths.size();
    ASSERT_TRUE(gate.waitForCalls(documentsFolders + 1));  // waiting in library's first folder
    handle.cancel();
    ASSERT_TRUE(gate.waitUntilSizerGone());

    const auto measurements = received.measurements();
    // Library, which was interrupted, and media, which comes after it in id order, are both
    // dropped.
    ASSERT_EQ(measurements.size(), 1u);
    EXPECT_EQ(measurements[0].id, "documents");
    // Only the library sizing was under way at the stop.
    EXPECT_EQ(gate.abandoned, 1);
    EXPECT_EQ(gate.calls.size(), documentsFolders + 1);  // nothing of media was sized
    // No end callback after a stop.
    EXPECT_FALSE(received.ended());
}

TEST(StorageInventoryService, BucketsTakeTheUserFoldersOfThisHome)
{
    test::TempHome home;
    // The download folder is the home itself, documents is renamed, and the videos folder has a
    // byte-escaped name.
    home.makeFile(".config/user-dirs.dirs", QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
                                                       "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n"
                                                       "XDG_VIDEOS_DIR=\"$HOME/V\xc3\xad"
                                                       "deos\"\n"));
    const auto buckets =
        StorageInventoryService::placeholderBuckets(Locations(HomePlaces::at(home.path()), {{"XDG_CACHE_HOME", "/c"}}));
    // Only the four placeholders, with no system bucket.
    ASSERT_EQ(buckets.size(), 4u);
    // A Download folder that is the home folder itself would hold every other bucket.
    EXPECT_EQ(buckets[1].paths, (std::vector<QString>{home.at("Documentos"), home.at("Documents"), home.at("Desktop"),
                                                      home.at("Downloads")}));
    // The configured videos folder takes the place of Videos.
    EXPECT_EQ(buckets[2].paths, (std::vector<QString>{home.at("Pictures"),
                                                      home.at("V\xc3\xad"
                                                              "deos"),
                                                      home.at("Movies"), home.at("Music")}));
    // A cache folder outside the home folder is not this home's.
    EXPECT_EQ(buckets[3].paths,
              (std::vector<QString>{home.at(".cache"), home.at(".config"), home.at(".local"), home.at("Library")}));
}
