#include "HomeTestSupport.h"

#include "viewmodels/BucketFindings.h"

using namespace vessa;
using namespace vessa::test::home;
using namespace std::chrono_literals;

namespace {

// What the inspector must show for a bucket: the filter's categories that the bucket names and
// that hold bytes, over the insights and buckets the dashboard shows, without their groups.
std::vector<ConsultantCategorySummary> filtered(const HomeViewModel& model, const QString& id, const QString& home)
{
    const auto bucket = model.bucketWithID(id);
    const auto& dashboard = model.dashboard();
    if (!bucket || !dashboard || !dashboard->cleanupInsights || !bucket->cleanupCategoryIDs) return {};
    const std::vector<QString>& wanted = *bucket->cleanupCategoryIDs;
    std::vector<ConsultantCategorySummary> expected;
    for (ConsultantCategorySummary summary :
         BucketFindings::within(*bucket, dashboard->buckets, *dashboard->cleanupInsights, home).categories) {
        if (summary.totalBytes <= 0) continue;
        if (std::find(wanted.begin(), wanted.end(), summary.category.id) == wanted.end()) continue;
        summary.groups.clear();
        expected.push_back(std::move(summary));
    }
    return expected;
}

std::map<QString, qint64> figuresOf(const std::vector<ConsultantCategorySummary>& summaries)
{
    std::map<QString, qint64> figures;
    for (const auto& summary : summaries) figures[summary.category.id] = summary.totalBytes;
    return figures;
}

}  // namespace

class HomeBucketFindingsTest : public HomeViewModelTest {
protected:
    // Findings in every kind of place: each bucket's own folders, a folder of the applications
    // bucket inside the library's ~/.local, and a project that lies in no bucket.
    HomeViewModel::CleanupGroups spreadList(qint64 cacheBytes = 50)
    {
        return listOf({
            group("project.artifacts", home.at("code/app/node_modules"), 61'000),
            group("project.artifacts", home.at(".local/share/tools/node_modules"), 400),
            group("discover.caches", home.at(".cache/browser"), cacheBytes),
            group("apps.unused", home.at(".local/share/flatpak/app/org.example.Tool"), 90),
            group("trash", home.at(".local/share/Trash/files/x"), 30),
            group("downloads.stale", firstRootOf(home.path(), "documents") + "/big.iso", 900),
        });
    }
    std::vector<ConsultantCategorySummary> shown(const HomeViewModel& model, const QString& id)
    {
        const auto bucket = model.bucketWithID(id);
        return bucket ? model.shortcutsForBucket(*bucket) : std::vector<ConsultantCategorySummary>{};
    }
};

// Selecting a bucket returns at once: the findings of every bucket are worked out on the
// insights' worker and shown when they arrive, each as the whole-list filter gives it.
TEST_F(HomeBucketFindingsTest, TheFindingsOfTheSelectedBucketArriveFromTheWorkerAsTheFilterGivesThem)
{
    writeCache();
    auto model = make();
    model->loadInventory(spreadList());
    ASSERT_TRUE(insightsArrive(*model));
    int changes = 0;
    QObject::connect(model.get(), &HomeViewModel::bucketFindingsChanged, [&] { ++changes; });

    // With no bucket selected nothing is worked out.
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->isWorkingOutBucketFindings());
    EXPECT_TRUE(shown(*model, "library").empty());

    model->setSelectedBucketID(QStringLiteral("library"));
    EXPECT_TRUE(model->isWorkingOutBucketFindings());
    EXPECT_TRUE(shown(*model, "library").empty());
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(findingsArrive(*model));
    EXPECT_EQ(changes, 1);

    EXPECT_EQ(figuresOf(shown(*model, "library")),
              (std::map<QString, qint64>{{"nodejs", 400}, {"caches", 50}, {"system", 30}}));
    EXPECT_EQ(figuresOf(shown(*model, "applications")), (std::map<QString, qint64>{{"apps", 90}}));
    EXPECT_EQ(figuresOf(shown(*model, "documents")), (std::map<QString, qint64>{{"downloads", 900}}));
    for (const auto& bucket : model->dashboard()->buckets) {
        SCOPED_TRACE(bucket.id.toStdString());
        EXPECT_EQ(shown(*model, bucket.id), filtered(*model, bucket.id, home.path()));
        // The bucket as the inspector has it (only the folders that are there) finds the same.
        EXPECT_EQ(model->shortcutsForBucket(*model->inspectedBucket(bucket.id)), shown(*model, bucket.id));
    }

    // Another bucket's findings came with the first: choosing it works nothing out again.
    model->setSelectedBucketID(QStringLiteral("documents"));
    EXPECT_FALSE(model->isWorkingOutBucketFindings());
    EXPECT_EQ(figuresOf(shown(*model, "documents")), (std::map<QString, qint64>{{"downloads", 900}}));
    EXPECT_EQ(changes, 1);
}

// Whatever order the lists, the selection and the worker's results come in, the inspector shows
// the findings of the insights on the screen or none, never those of a list replaced since.
TEST_F(HomeBucketFindingsTest, AListChangeWhileABucketIsSelectedNeverShowsTheOlderListsFindings)
{
    struct Case {
        const char* name;
        bool selectFirst;      // select before the newer list comes
        bool waitForFindings;  // let the older list's findings arrive before it comes
        bool listBetween;      // a third list, replaced before its insights arrive
    };
    const Case cases[] = {
        {"the newer list once the findings are shown", true, true, false},
        {"the newer list while the older one's findings are worked out", true, false, false},
        {"the selection while the newer list's insights are built", false, false, false},
        {"two lists in a row once the findings are shown", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeCache();
        auto model = make();
        model->loadInventory(spreadList(50));
        ASSERT_TRUE(insightsArrive(*model));

        std::vector<std::map<QString, qint64>> seen;
        int stale = 0;
        auto check = [&] {
            const auto now = shown(*model, "library");
            if (now.empty()) return;
            seen.push_back(figuresOf(now));
            if (now != filtered(*model, "library", home.path())) ++stale;
        };
        QObject::connect(model.get(), &HomeViewModel::dashboardChanged, check);
        QObject::connect(model.get(), &HomeViewModel::bucketFindingsChanged, check);

        if (c.selectFirst) {
            model->setSelectedBucketID(QStringLiteral("library"));
            if (c.waitForFindings) {
                ASSERT_TRUE(findingsArrive(*model));
            }
        }
        if (c.listBetween) model->applyCleanupInsights(spreadList(7));
        model->applyCleanupInsights(spreadList(5'000));
        if (!c.selectFirst) model->setSelectedBucketID(QStringLiteral("library"));
        ASSERT_TRUE(findingsArrive(*model));

        EXPECT_EQ(stale, 0);
        EXPECT_EQ(figuresOf(shown(*model, "library")),
                  (std::map<QString, qint64>{{"nodejs", 400}, {"caches", 5'000}, {"system", 30}}));
        EXPECT_EQ(shown(*model, "library"), filtered(*model, "library", home.path()));
        // The list between was never shown, so neither were its findings.
        for (const auto& figures : seen) EXPECT_NE(figures.at("caches"), 7);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().at("caches"), 5'000);
    }
}

// The findings follow the buckets' folders, not their sizes: a re-measure that keeps the folders
// works nothing out again, one that finds a folder the stored buckets lacked does, on the worker.
TEST_F(HomeBucketFindingsTest, ARemeasureWorksTheFindingsOutAgainOnlyWhenTheFoldersChange)
{
    struct Case {
        const char* name;
        bool storedWithoutLocal;  // the stored library bucket lacks ~/.local
        std::map<QString, qint64> before;
    };
    const Case cases[] = {
        {"the same folders", false, {{"nodejs", 400}, {"caches", 50}, {"system", 30}}},
        {"a folder found", true, {{"caches", 50}}},
    };
    const std::map<QString, qint64> after{{"nodejs", 400}, {"caches", 50}, {"system", 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock->set(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        auto buckets = StorageInventoryService::placeholderBuckets(locationsOf(home.path()));
        for (auto& bucket : buckets) {
            bucket.bytes = 100;
            if (c.storedWithoutLocal && bucket.id == "library") std::erase(bucket.paths, home.at(".local"));
        }
        store->save({clock->now(), 600'000, buckets});
        clock->advance(1h);
        auto model = make();
        model->loadInventory(spreadList());
        model->setSelectedBucketID(QStringLiteral("library"));
        ASSERT_TRUE(findingsArrive(*model));
        EXPECT_EQ(figuresOf(shown(*model, "library")), c.before);

        int changes = 0;
        bool workedOut = false;
        QObject::connect(model.get(), &HomeViewModel::bucketFindingsChanged, [&] { ++changes; });
        QObject::connect(model.get(), &HomeViewModel::dashboardChanged,
                         [&] { workedOut = workedOut || model->isWorkingOutBucketFindings(); });
        clock->advance(1s);
        ASSERT_TRUE(settle(*model));
        ASSERT_TRUE(findingsArrive(*model));
        EXPECT_EQ(workedOut, c.storedWithoutLocal);
        EXPECT_EQ(changes > 0, c.storedWithoutLocal);
        EXPECT_EQ(figuresOf(shown(*model, "library")), after);
        EXPECT_EQ(shown(*model, "library"), filtered(*model, "library", home.path()));
    }
}
