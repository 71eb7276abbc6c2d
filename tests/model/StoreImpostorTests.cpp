#include "model/DemotedPathsStore.h"
#include "model/NotificationPreferences.h"
#include "model/ScanCacheStore.h"
#include "model/StorageInventoryStore.h"
#include "platform/UserDefaults.h"

#include "support/Impostor.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vessa {
namespace {

using test::TempHome;

// Every store that reads a file, and whether it read anything from the one at path.
struct ReadingStore {
    const char* name;
    std::function<bool(const QString& path)> loadsSomething;
};

std::vector<ReadingStore> readingStores()
{
    return {
        {"scan cache", [](const QString& path) { return ScanCacheStore(path).load().has_value(); }},
        {"inventory", [](const QString& path) { return StorageInventoryStore(path).load().has_value(); }},
        {"demoted paths", [](const QString& path) { return !DemotedPathsStore(path).load().isEmpty(); }},
        {"defaults", [](const QString& path) { return UserDefaults(path).object("a").has_value(); }},
    };
}

// A link to /dev/zero in place of a store's file used to grow the process without end, and a
// FIFO blocked the start for good; both now read as an absent file.
TEST(StoreFiles, ALinkToADeviceOrAFifoReadsAsAbsent)
{
    for (const ReadingStore& store : readingStores()) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(store.name) + (fifo ? " / fifo" : " / link to /dev/zero"));
            TempHome home;
            const QString path = home.at("file.json");
            ASSERT_NO_FATAL_FAILURE(
                test::plantImpostor(fifo ? test::Impostor::fifo : test::Impostor::linkToDevZero, path, home));
            EXPECT_FALSE(store.loadsSomething(path));
        }
    }
}

// The stores that write a file: each saves a record that differs with round, and reads back
// the round it holds (nothing when it reads nothing).
struct WritingStore {
    const char* file;
    std::function<bool(const QString& path, int round)> save;
    std::function<std::optional<int>(const QString& path)> load;
};

ScanCacheSnapshot scanOfRound(int round)
{
    CleanupGroup group;
    group.id = QStringLiteral("cache.npm");
    group.items = {ScannableItem::atPath(QStringLiteral("/home/u/.npm/_cacache"), round, true,
                                         EnrichmentKey{QStringLiteral("url:/home/u/.npm/_cacache")})};
    ScanCacheSnapshot snapshot;
    snapshot.scanDate = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    snapshot.foundTotalBytes = round;
    snapshot.groups = {group};
    return snapshot;
}

StorageInventorySnapshot inventoryOfRound(int round)
{
    return {QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC),
            round,
            {{"documents", "home.storage.bucket.documents", "doc", round, {"/home/u/Documents"}, std::nullopt}}};
}

std::vector<WritingStore> writingStores()
{
    return {
        {"scan-cache.json",
         [](const QString& path, int round) { return ScanCacheStore(path).save(scanOfRound(round)); },
         [](const QString& path) -> std::optional<int> {
             const auto snapshot = ScanCacheStore(path).load();
             if (!snapshot) return std::nullopt;
             return int(snapshot->foundTotalBytes);
         }},
        {"storage-inventory.json",
         [](const QString& path, int round) { return StorageInventoryStore(path).save(inventoryOfRound(round)); },
         [](const QString& path) -> std::optional<int> {
             const auto snapshot = StorageInventoryStore(path).load();
             if (!snapshot) return std::nullopt;
             return int(snapshot->volumeUsedBytes);
         }},
        // The alert preferences: the record an emptied defaults.json used to cost users.
        {"defaults.json",
         [](const QString& path, int round) {
             UserDefaults defaults(path);
             NotificationPreferencesStorage::savePreferences(NotificationPreferences{true, round, true, 1, false},
                                                             defaults);
             return NotificationPreferencesStorage::loadPreferences(UserDefaults(path)).lowSpaceThresholdBytes == round;
         },
         [](const QString& path) -> std::optional<int> {
             const UserDefaults defaults(path);
             if (!defaults.data(NotificationPreferencesStorage::preferencesKey)) return std::nullopt;
             return int(NotificationPreferencesStorage::loadPreferences(defaults).lowSpaceThresholdBytes);
         }},
    };
}

TEST(StoreFiles, AFullDiskKeepsEveryStoreByteForByte)
{
    for (const WritingStore& store : writingStores()) {
        SCOPED_TRACE(store.file);
        TempHome home;
        const QString folder = home.makeFolder("Vessa");
        const QString path = folder + "/" + store.file;
        enum : int { passed = 0, firstSaveFailed, notFilled, fileChanged, leftoverStayed, oldRecordLost };
        const auto outcome = test::onSmallDisk(folder, [&] {
            store.save(path, 1);
            if (store.load(path) != 1) return int(firstSaveFailed);
            const QByteArray before = test::fileContents(path);
            if (!test::fillUp(folder)) return int(notFilled);
            store.save(path, 2);
            if (test::fileContents(path) != before) return int(fileChanged);
            // No store leaves anything beside its file, the settings store included: its lock is the folder.
            if (!test::holdsOnly(folder, {store.file, "filler"})) return int(leftoverStayed);
            if (store.load(path) != 1) return int(oldRecordLost);
            return int(passed);
        });
        if (!outcome) GTEST_SKIP() << "mounting a small file system needs privileges this run lacks";
        EXPECT_EQ(*outcome, passed);
    }
}

// A link at a store's file used to have each save overwrite (or create) whatever it pointed at,
// outside the data folder, while reads refused the link: nothing saved was ever restored.
TEST(StoreFiles, ASaveReplacesALinkAtTheFileAndLeavesItsTargetAlone)
{
    for (const WritingStore& store : writingStores()) {
        for (const bool targetExists : {true, false}) {
            SCOPED_TRACE(std::string(store.file) + (targetExists ? " / link to a file" : " / link to nothing"));
            TempHome home;
            TempHome elsewhere;
            const QString target =
                targetExists ? elsewhere.makeFile("target", QByteArray("precious")) : elsewhere.at("target");
            const QString path = home.makeLink(QStringLiteral("Vessa/") + store.file, target);
            EXPECT_EQ(store.load(path), std::nullopt);
            EXPECT_TRUE(store.save(path, 7));
            EXPECT_FALSE(QFileInfo(path).isSymLink());
            EXPECT_EQ(store.load(path), 7);
            EXPECT_EQ(test::fileContents(target), targetExists ? QByteArray("precious") : QByteArray("<missing>"));
        }
    }
    // The demoted-paths store only reads and deletes: a delete takes the link, never its target.
    TempHome home;
    const QString target = home.makeFile("elsewhere/paths.json", QByteArray(R"({"schemaVersion":1,"paths":["/a"]})"));
    const QString path = home.makeLink("Vessa/demoted-paths.json", target);
    DemotedPathsStore demoted(path);
    EXPECT_TRUE(demoted.load().isEmpty());
    demoted.clear();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(test::fileContents(target), QByteArray(R"({"schemaVersion":1,"paths":["/a"]})"));
}

// 63 MiB of "[" used to cost seconds and gigabytes in any store; the main-thread ones delayed
// the first paint by half a minute. Each reads as empty at once.
TEST(StoreFiles, ADeeplyNestedOrOversizedFileReadsAsEmpty)
{
    TempHome home;
    const QString huge = home.makeFile("huge.json", QByteArray(63 * 1024 * 1024, '['));
    const QString small = home.makeFile("small.json", R"({"a":)" + QByteArray(100 * 1024, '['));
    const QString objects = home.makeFile("objects.json", QByteArray(R"({"a":)").repeated(20'000));
    for (const ReadingStore& store : readingStores()) {
        for (const QString& path : {huge, small, objects}) {
            SCOPED_TRACE(std::string(store.name) + " / " + QFileInfo(path).fileName().toStdString());
            EXPECT_FALSE(store.loadsSomething(path));
        }
    }
}

}  // namespace
}  // namespace vessa
