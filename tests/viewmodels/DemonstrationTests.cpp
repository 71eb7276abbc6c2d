/*
 * Tests the demonstration variants of CleanupViewModel built by heroSample and devsSample. A
 * sample lists its fixed groups, stamps the clock's current time as the scan date and preselects
 * only items in groups the registry rates as seguro. Starting a scan does nothing except call the
 * completion. Deleting fails with a demonstration error. Persisting must write none of the real
 * store files under the data home, and the sample's private store folder must be gone once the
 * model is destroyed.
 */
#include "viewmodels/CleanupViewModel.h"

#include "GroupFixtures.h"
#include "ScanFakes.h"
#include "ViewModelFakes.h"

#include "ai/EnrichmentStore.h"
#include "model/DemotedPathsStore.h"
#include "model/LocalizedStrings.h"
#include "model/ScanCacheStore.h"
#include "probes/ProbeRegistry.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vessa::test {
namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file yields empty content, so a comparison with the seeded marker
    // then fails.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

TEST(Demonstration, SamplesListTheirGroupsAndSelectByTheRegistrysRatings)
{
    ViewModelWorld world;
    struct Case {
        const char* name;
        // Each case's sample factory, called with the same world's services.
        std::unique_ptr<CleanupViewModel> (*make)(CleanupViewModel::Services);
        std::size_t groups;
        qint64 total;
    };
    const Case cases[] = {
        {"hero", &CleanupViewModel::heroSample, 3, 2'262'000'000},
        {"devs", &CleanupViewModel::devsSample, 5, 36'100'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = c.make(world.services());
        EXPECT_TRUE(model->isDemonstration());
        EXPECT_EQ(model->groups().size(), c.groups);
        EXPECT_EQ(model->foundTotalBytes(), c.total);
        EXPECT_EQ(model->lastScanDate(), world.clock->now());
        // The expected selection is the ID of every item in a seguro group; items of any other
        // rating must stay unselected.
        QSet<FileUrl> safe;
        for (const auto& g : model->groups()) {
            EXPECT_EQ(g.baselineSafety, ProbeRegistry::groupMetadataByID().at(g.id).baselineSafety);
            if (g.baselineSafety != Safety::seguro) continue;
            for (const auto& i : g.items) safe.insert(i.id);
        }
        EXPECT_EQ(model->selectedItemIDs(), safe);
    }
    // A model from the ordinary factory must not report itself as a demonstration.
    EXPECT_FALSE(world.make()->isDemonstration());
}

// A scan would put the real home's files in place of the samples: a sample never scans.
TEST(Demonstration, SamplesNeverScan)
{
    ViewModelWorld world;
    auto model = CleanupViewModel::heroSample(world.services());
    const auto groups = model->groups();
    bool ended = false;
    // The completion still runs synchronously, so callers waiting on the scan end are not left
    // hanging.
    model->startScan(false, [&ended] { ended = true; });
    EXPECT_TRUE(ended);
    model->startScan(true);
    EXPECT_EQ(model->phase().kind, CleanupPhase::Kind::idle);
    EXPECT_EQ(model->groups(), groups);
}

TEST(Demonstration, SamplesLeaveTheRealFilesAloneAndDeleteNothing)
{
    TempHome data;
    ScopedEnvironment environment;
    // Redirecting the data home makes each store's default path land inside the temporary folder,
    // as the assert then confirms.
    environment.set("XDG_DATA_HOME", data.path().toStdString());
    const QString scanCache = ScanCacheStore::defaultFileURL();
    const QString enrichmentCache = EnrichmentStore::defaultFileURL();
    const QString demoted = DemotedPathsStore::defaultFileURL();
    ASSERT_TRUE(scanCache.startsWith(data.path()));
    const QString vessaFolder = QFileInfo(scanCache).absolutePath();
    QDir().mkpath(vessaFolder);
    // Each real store file is seeded with a marker holding its own path, so any overwrite is
    // detectable afterwards.
    for (const auto& path : {scanCache, enrichmentCache, demoted}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not touched: " + path.toUtf8());
    }
    const QString sampleFile = data.makeFile("Safari/keep", QByteArray("sample bytes"));

    ViewModelWorld world;
    QString privateFolder;
    {
        // The inner scope destroys the model before the checks, so cleanup done on destruction is
        // included.
        auto model = CleanupViewModel::heroSample(world.services());
        // The sample's scan cache must live outside the real store folder.
        privateFolder = QFileInfo(model->scanCacheStore()->fileURL()).absolutePath();
        EXPECT_FALSE(privateFolder.startsWith(vessaFolder));
        // A sample whose item is a real folder is still not deleted.
        auto groups = model->groups();
        groups[0].items[0].url = groups[0].items[0].id = QFileInfo(sampleFile).absolutePath();
        model->setGroups(groups);
        // Toggling every item of every group selects them all for deletion.
        for (const auto& g : model->groups()) model->toggleItems(g.items);
        ASSERT_TRUE(model->deleteSelected());
        // Deletion finishes asynchronously; events are pumped until the phase leaves cleaning.
        ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() != CleanupPhase::cleaning(); }));
        EXPECT_EQ(model->phase().kind, CleanupPhase::Kind::error);
        EXPECT_TRUE(model->phase().message.contains(LocalizedStrings::text("error.delete.demonstration")));
        EXPECT_EQ(model->cleanupMessage(), LocalizedStrings::text(LocalizedStrings::errorDeleteFailed));
        EXPECT_EQ(model->groups().size(), 3u);
        // Both persist paths are triggered, and the clock is advanced so a scheduled persist
        // fires, proving they write elsewhere.
        model->persistScanCache();
        model->enrichmentStore()->schedulePersist();
        world.clock->advance(std::chrono::milliseconds(1000));
    }
    EXPECT_TRUE(QFile::exists(sampleFile));
    for (const auto& path : {scanCache, enrichmentCache, demoted}) {
        EXPECT_EQ(contentOf(path), "not touched: " + path.toUtf8()) << path.toStdString();
    }
    // Exactly the three seeded files remain, so no new store file appeared in the real folder.
    EXPECT_EQ(QDir(vessaFolder).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 3);
    // The sample's private folder is removed along with the model.
    EXPECT_FALSE(QDir(privateFolder).exists());
}

}  // namespace
}  // namespace vessa::test
