#pragma once

// What the Home view model's tests share: a fake volume, sizer and event stream, a fake home
// with every bucket folder, and the model's services over them.

#include "viewmodels/HomeViewModel.h"

#include "engine/StorageInventoryService.h"
#include "model/LocalizedStrings.h"
#include "model/StorageInventoryStore.h"
#include "platform/AppSupport.h"
#include "platform/StoreFolders.h"
#include "platform/SerialQueue.h"

#include "support/EventPump.h"
#include "support/FakeFileEventStream.h"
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

namespace vessa::test::home {

using namespace std::chrono_literals;

inline constexpr auto kPatience = 10s;  // a bound on waiting for worker threads, never a pause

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

inline bool pumpUntil(const std::function<bool()>& done)
{
    return test::pumpEventsUntil(done, kPatience);
}

// The standard places of a fake home, as the model makes them when given none.
inline Locations locationsOf(const QString& home)
{
    return Locations(HomePlaces::at(home), {});
}

inline std::vector<QString> pathsOf(const QString& home, const QString& id)
{
    for (const auto& bucket : StorageInventoryService::placeholderBuckets(locationsOf(home))) {
        if (bucket.id == id) return bucket.paths;
    }
    return {};
}

// The folders of other buckets inside this folder: sized again, to be taken out of it.
inline std::vector<QString> nestedIn(const QString& home, const QString& folder)
{
    std::vector<QString> nested;
    for (const auto& [root, id] : StorageInventoryService::watchRoots(locationsOf(home))) {
        if (root.startsWith(folder + "/")) nested.push_back(root);
    }
    return nested;
}

// What a bucket measures when every folder sizes 10 bytes.
inline qint64 tenPerFolder(const QString& home, const QString& id)
{
    qint64 total = 0;
    for (const QString& path : pathsOf(home, id)) total += 10 - 10 * qint64(nestedIn(home, path).size());
    return total;
}

inline QString firstRootOf(const QString& home, const QString& id)
{
    for (const auto& [root, bucket] : StorageInventoryService::watchRoots(locationsOf(home))) {
        if (bucket == id) return root;
    }
    return {};
}

inline qint64 bytesOf(const std::optional<StorageDashboard>& dashboard, const QString& id)
{
    if (!dashboard) return -1;
    for (const auto& bucket : dashboard->buckets) {
        if (bucket.id == id) return bucket.bytes;
    }
    return -1;
}

inline QSet<QString> idSet(std::initializer_list<const char*> ids)
{
    QSet<QString> set;
    for (const char* id : ids) set.insert(id);
    return set;
}

inline CleanupGroup group(const QString& id, const QString& path, qint64 bytes)
{
    CleanupGroup g;
    g.id = id;
    g.items.push_back({path, id, path, bytes, false, {}, std::nullopt, {}});
    return g;
}

inline HomeViewModel::CleanupGroups listOf(std::vector<CleanupGroup> groups)
{
    return std::make_shared<const std::vector<CleanupGroup>>(std::move(groups));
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
    // Waits until the insights asked for last are shown.
    bool insightsArrive(HomeViewModel& model)
    {
        return pumpUntil([&] { return !model.isBuildingInsights(); });
    }
    // Waits until the insights asked for last are shown, and the buckets' findings with them.
    bool findingsArrive(HomeViewModel& model)
    {
        return pumpUntil([&] { return !model.isBuildingInsights() && !model.isWorkingOutBucketFindings(); });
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
    test::FakeFileEventStreams streams;
    bool refreshEnabled = true;
};

}  // namespace vessa::test::home
