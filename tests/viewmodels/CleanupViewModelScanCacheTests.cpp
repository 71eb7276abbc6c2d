#include "viewmodels/CleanupViewModel.h"

#include "GroupFixtures.h"
#include "ViewModelFakes.h"
#include "support/ScopedEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vessa::test {
namespace {

std::vector<CleanupGroup> listOf(int items)
{
    std::vector<ScannableItem> made;
    for (int i = 0; i < items; ++i) made.push_back(item(QStringLiteral("/h/item-%1").arg(i), 100 + i));
    return {group("discover.misc", CleanupSection::caches(), made)};
}

TEST(CleanupViewModelScanCache, QuickSavesEndWithTheNewestSnapshotOnDisk)
{
    ViewModelWorld world;
    const auto model = world.make();
    // A large list first, so that its write is the slow one, then small ones right after it.
    for (const int items : {5000, 2, 1}) {
        model->setGroups(listOf(items));
        model->setFoundTotalBytes(items);
        model->persistScanCache();
    }
    model->waitForScanCacheWrites();

    const auto stored = world.scanCacheStore()->load();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->foundTotalBytes, 1);
    ASSERT_EQ(stored->groups.size(), 1u);
    EXPECT_EQ(stored->groups[0].items, listOf(1)[0].items);
}

TEST(CleanupViewModelScanCache, TheSnapshotCarriesTheListDatesAndFingerprints)
{
    ViewModelWorld world;
    ScanCacheSnapshot previous;
    previous.scanDate = QDateTime(QDate(2026, 2, 27), QTime(18, 30), Qt::UTC);
    previous.foundTotalBytes = 201;
    previous.groups = listOf(2);
    previous.lastCleanupFreedBytes = 77;
    previous.probeFingerprints["cache.npm"].pathMtimes["/h/.npm"] = QDateTime(QDate(2026, 2, 1), QTime(1, 2), Qt::UTC);
    world.scanCacheStore()->save(previous);
    const auto restored = world.scanCacheStore()->load();
    ASSERT_TRUE(restored.has_value());

    auto model = world.make();
    ASSERT_TRUE(model->didHydrateFromScanCache());
    ASSERT_TRUE(QFile::remove(world.scanCachePath()));
    model->persistScanCache();
    model.reset();  // writes asked for land before the model is gone
    EXPECT_EQ(world.scanCacheStore()->load(), restored);

    // Without a scan date the save is stamped with the moment it was asked for.
    ScopedEnvironment environment;
    environment.set("XCODE_RUNNING_FOR_PLAYGROUNDS", "1");  // saves are made in a development host too
    model = world.make();
    ASSERT_FALSE(model->lastScanDate().has_value());
    model->persistScanCache();
    model->waitForScanCacheWrites();
    const auto stamped = world.scanCacheStore()->load();
    ASSERT_TRUE(stamped.has_value());
    EXPECT_EQ(stamped->scanDate, world.clock->now());
    EXPECT_TRUE(stamped->groups.empty());
    EXPECT_FALSE(stamped->lastCleanupDate.has_value());
}

}  // namespace
}  // namespace vessa::test
