#include "HomeTestSupport.h"

#include "viewmodels/BucketFindings.h"

#include "probes/DiskUsage.h"

#include <QProcess>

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

// The panel says the selected bucket's findings are on their way from the moment it asks for
// them until they arrive, and shows no list meanwhile; a bucket that points to no category,
// or whose findings are already there, waits for nothing.
TEST_F(HomeBucketFindingsTest, TheSelectedBucketAwaitsItsFindingsUntilTheWorkerHandsThemOver)
{
    struct Case {
        const char* name;
        const char* bucket;
        bool selectWhileInsightsAreBuilt;
        bool newListOnceShown;  // a changed list after the findings arrived
        std::vector<bool> awaiting;
    };
    const Case cases[] = {
        {"selected once the insights are shown", "library", false, false, {true, false}},
        {"selected while the insights are built", "library", true, false, {true, false}},
        {"a bucket that points to no category", "media", false, false, {}},
        {"a new list: the shown findings stay until the new insights come",
         "library",
         false,
         true,
         {true, false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeCache();
        auto model = make();
        model->loadInventory(spreadList());
        if (!c.selectWhileInsightsAreBuilt) {
            ASSERT_TRUE(insightsArrive(*model));
        }
        ASSERT_FALSE(model->isAwaitingBucketFindings());

        std::vector<bool> seen;
        int misleading = 0;
        QObject::connect(model.get(), &HomeViewModel::awaitingBucketFindingsChanged, [&] {
            seen.push_back(model->isAwaitingBucketFindings());
            // While waiting nothing is listed; once over, the findings of the list shown are.
            const auto now = shown(*model, c.bucket);
            if (model->isAwaitingBucketFindings() ? !now.empty() : now != filtered(*model, c.bucket, home.path()))
                ++misleading;
        });
        QObject::connect(model.get(), &HomeViewModel::bucketFindingsChanged, [&] {
            if (model->isAwaitingBucketFindings()) ++misleading;
        });

        model->setSelectedBucketID(QString::fromLatin1(c.bucket));
        EXPECT_EQ(model->isAwaitingBucketFindings(), !c.awaiting.empty());
        ASSERT_TRUE(findingsArrive(*model));
        if (c.newListOnceShown) {
            model->applyCleanupInsights(spreadList(5'000));
            // The findings on the screen are those of the insights on the screen until these arrive.
            EXPECT_FALSE(model->isAwaitingBucketFindings());
            EXPECT_FALSE(shown(*model, c.bucket).empty());
            ASSERT_TRUE(findingsArrive(*model));
            EXPECT_EQ(figuresOf(shown(*model, c.bucket)).at("caches"), 5'000);
        }
        EXPECT_FALSE(model->isAwaitingBucketFindings());
        EXPECT_EQ(seen, c.awaiting);
        EXPECT_EQ(misleading, 0);
    }

    // Closing the panel ends the wait at once, and what arrives later starts none.
    writeCache();
    auto model = make();
    model->loadInventory(spreadList());
    model->setSelectedBucketID(QStringLiteral("library"));
    EXPECT_TRUE(model->isAwaitingBucketFindings());
    model->setSelectedBucketID(std::nullopt);
    EXPECT_FALSE(model->isAwaitingBucketFindings());
    ASSERT_TRUE(findingsArrive(*model));
    EXPECT_FALSE(model->isAwaitingBucketFindings());
}

namespace {

// `du -scB1` of the paths: each file once however many of them reach it.
qint64 duTotal(const QStringList& paths)
{
    QProcess du;
    du.start(QStringLiteral("du"), QStringList{QStringLiteral("-scB1"), QStringLiteral("--")} + paths);
    EXPECT_TRUE(du.waitForFinished(10'000));
    const QStringList lines =
        QString::fromUtf8(du.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? -1 : lines.last().section(QLatin1Char('\t'), 0, 0).toLongLong();
}

qint64 allocated(const QString& path)
{
    return DiskUsage::sizeOnDisk(path);
}

}  // namespace

// A bucket's total counts a hard-linked file once however many of its items reach it, as the
// dashboard and `du` count it; each part that shares files with the rest of the list says how
// much, as the dashboard's parts do: a category with any other item, the bucket with any item
// outside its findings.
TEST_F(HomeBucketFindingsTest, AFileLinkedFromTwoItemsCountsOnceAndEachPartSaysWhatItShares)
{
    struct Item {
        const char* group;
        const char* folder;  // under the home; holds a file of its own and a link of the shared one
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        bool linked;                             // the items hold links of one file; otherwise copies
        std::map<QString, bool> categoryShares;  // library's categories, by id: whether it says it shares
        bool libraryShares;
        bool documentsShares;
    };
    const QString documents = firstRootOf(home.path(), "documents").mid(home.path().size() + 1);
    const QByteArray downloads = (documents + "/old").toUtf8();
    const Case cases[] = {
        {"two categories of the library",
         {{"discover.caches", ".cache/browser"}, {"trash", ".local/share/Trash/files/x"}},
         true,
         {{"caches", true}, {"system", true}},
         false,
         false},
        {"two items of one category",
         {{"discover.caches", ".cache/a"}, {"discover.caches", ".cache/b"}},
         true,
         {{"caches", false}},
         false,
         false},
        {"the library and the documents",
         {{"discover.caches", ".cache/browser"}, {"downloads.stale", downloads.constData()}},
         true,
         {{"caches", true}},
         true,
         true},
        {"the library and a project that no bucket's findings hold",
         {{"discover.caches", ".cache/pnpm"}, {"project.artifacts", "code/web/node_modules"}},
         true,
         {{"caches", true}},
         true,
         false},
        {"copies, not links",
         {{"discover.caches", ".cache/browser"}, {"trash", ".local/share/Trash/files/x"}},
         false,
         {{"caches", false}, {"system", false}},
         false,
         false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in folders of its own, so that no earlier case's files are measured again.
        const QString tag = QStringLiteral("/case%1").arg(round++);
        const QString original = home.makeFile(".original" + tag + "/shared.bin", 256 * 1024);
        std::vector<CleanupGroup> groups;
        std::map<QString, QStringList> pathsByBucket;
        for (const Item& item : c.items) {
            const QString folder = QString::fromUtf8(item.folder) + tag;
            home.makeFile(folder + "/own.bin", 16 * 1024);
            if (c.linked) {
                home.makeHardLink(folder + "/shared.bin", original.mid(home.path().size() + 1));
            } else {
                home.makeFile(folder + "/shared.bin", 256 * 1024);
            }
            ScannableItem scanned = ScannableItem::atPath(home.at(folder), 0, true, {});
            scanned.size = DiskUsage::sizeOnDisk(scanned.url, {}, nullptr, &scanned.linkedFiles);
            CleanupGroup group;
            group.id = QString::fromLatin1(item.group);
            group.items = {scanned};
            groups.push_back(group);
            if (!folder.startsWith("code/"))
                pathsByBucket[folder.startsWith(documents) ? "documents" : "library"].append(scanned.url);
        }

        writeCache();
        auto model = make();
        model->loadInventory(listOf(groups));
        model->setSelectedBucketID(QStringLiteral("library"));
        ASSERT_TRUE(findingsArrive(*model));

        const qint64 linkedBytes = allocated(home.at(QString::fromUtf8(c.items[0].folder) + tag + "/shared.bin"));
        for (const QString& id : {QStringLiteral("library"), QStringLiteral("documents")}) {
            SCOPED_TRACE(id.toStdString());
            const auto shortcuts = model->bucketShortcuts(*model->bucketWithID(id));
            EXPECT_EQ(shortcuts.totalBytes, pathsByBucket.count(id) ? duTotal(pathsByBucket[id]) : 0);
            const bool shares = id == "library" ? c.libraryShares : c.documentsShares;
            EXPECT_EQ(shortcuts.sharedBytes, shares ? linkedBytes : 0);
        }
        const auto library = model->bucketShortcuts(*model->bucketWithID("library"));
        std::map<QString, bool> categoryShares;
        for (const auto& summary : library.categories) {
            categoryShares[summary.category.id] = summary.sharedBytes > 0;
            if (summary.sharedBytes > 0) {
                EXPECT_EQ(summary.sharedBytes, linkedBytes);
            }
        }
        EXPECT_EQ(categoryShares, c.categoryShares);
        // The dashboard's own figure for the library's part of the insights is the same one.
        const auto& dashboard = *model->dashboard();
        EXPECT_EQ(library.totalBytes, BucketFindings::within(*model->bucketWithID("library"), dashboard.buckets,
                                                             *dashboard.cleanupInsights, home.path())
                                          .explainedBytes);
    }
}
