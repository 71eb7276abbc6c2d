// Every figure the cleanup screen shows counts a hard-linked file once, and the confirmation's
// figure says what really leaves the disk: a production scan of a home whose package store is
// linked into two projects, whose pip cache holds a file linked from Documents and whose Yarn
// cache holds two links of one file, checked against `du -scB1` of the listed paths.
#include "viewmodels/CleanupViewModel.h"

#include "ai/EnrichmentStore.h"
#include "engine/ConsultantBreakdown.h"
#include "engine/ScanEngine.h"
#include "engine/SystemCleanupExecutor.h"
#include "model/ConsultantCategory.h"
#include "platform/Locations.h"
#include "probes/BoundedSizeCalculator.h"
#include "probes/DiskSizeCalculator.h"
#include "probes/ProbeRegistry.h"
#include "probes/SizingConcurrencyLimiter.h"
#include "support/FakeCommandRunner.h"

#include "GroupFixtures.h"
#include "ViewModelFakes.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

#include <map>
#include <utility>
#include <vector>

namespace vessa::test {
namespace {

constexpr qint64 kibibyte = 1024;

// `du -scB1` of the paths: each file once however many of them reach it.
qint64 duTotal(const QStringList& paths)
{
    if (paths.isEmpty()) return 0;
    QProcess du;
    du.start(QStringLiteral("du"), QStringList{QStringLiteral("-scB1"), QStringLiteral("--")} + paths);
    EXPECT_TRUE(du.waitForFinished(10'000));
    const QStringList lines = QString::fromUtf8(du.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? -1 : lines.last().section(QLatin1Char('\t'), 0, 0).toLongLong();
}

qint64 allocated(const QString& path)
{
    struct stat status;
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return static_cast<qint64>(status.st_blocks) * 512;
}

// The home of the issue, small: a package store linked into two projects, a cache file linked
// from Documents, two links of one file inside one cache.
struct LinkedHome {
    explicit LinkedHome(TempHome& home) : home(home)
    {
        home.makeFile(".local/share/pnpm/store/v3/files/00/pkg-a", 200 * kibibyte);
        home.makeFile(".local/share/pnpm/store/v3/files/01/pkg-b", 120 * kibibyte);
        home.makeFile(".local/share/pnpm/store/v3/index.json", 24 * kibibyte);
        for (const QString& project : {QStringLiteral("code/app1"), QStringLiteral("code/app2")}) {
            home.makeFile(project + "/package.json", 100);
            home.makeHardLink(project + "/node_modules/.pnpm/a/index.js", ".local/share/pnpm/store/v3/files/00/pkg-a");
            home.makeHardLink(project + "/node_modules/.pnpm/b/index.js", ".local/share/pnpm/store/v3/files/01/pkg-b");
            home.makeFile(project + "/node_modules/.modules.yaml", 12 * kibibyte);
        }
        home.makeFile(".cache/pip/http/wheel.bin", 300 * kibibyte);
        home.makeFile(".cache/pip/selfcheck.json", 8 * kibibyte);
        home.makeHardLink("Documents/keep.bin", ".cache/pip/http/wheel.bin");
        home.makeFile(".cache/yarn/v6/pkg.tgz", 150 * kibibyte);
        home.makeHardLink(".cache/yarn/v6/pkg-copy.tgz", ".cache/yarn/v6/pkg.tgz");
    }

    QString store() const { return home.at(".local/share/pnpm/store"); }
    QString app(int n) const { return home.at(QStringLiteral("code/app%1/node_modules").arg(n)); }
    QString pip() const { return home.at(".cache/pip"); }
    QString yarn() const { return home.at(".cache/yarn"); }

    TempHome& home;
};

// The registry's probes of the groups the home holds, sizing as the application does. The
// discovery of ~/.cache lists pip and Yarn again, as a real scan does.
std::function<ScanEngine()> productionEngine(const ViewModelWorld& world,
                                             QSet<QString> ids = {"cache.pnpm", "project.nodeModules", "cache.pip",
                                                                  "cache.yarn", "discover.caches"})
{
    return [&world, ids = std::move(ids)] {
        ScanEngine::Services services;
        services.clock = world.clock;
        services.runner = std::make_shared<FakeCommandRunner>();
        HomePlaces places = HomePlaces::at(world.home.path());
        places.applicationFolders = {};
        services.locations = std::make_shared<const Locations>(places, Locations::Environment{});
        auto size = std::make_shared<BoundedSizeCalculator>(std::make_shared<DiskSizeCalculator>(),
                                                            std::make_shared<SizingConcurrencyLimiter>(10));
        return ScanEngine(ProbeRegistry::allProbes(), std::move(size), SignificanceEngine(world.clock), 5, ids,
                          QSet<QString>{}, places, services);
    };
}

// A model over the world's stores whose scans run engine; its restore has ended.
std::unique_ptr<CleanupViewModel> modelOver(ViewModelWorld& world, std::shared_ptr<CleanupExecuting> executor,
                                            std::function<ScanEngine()> engine)
{
    auto services = world.services();
    services.scanEngineFactory = std::move(engine);
    return ViewModelWorld::restored(
        std::make_unique<CleanupViewModel>(std::move(executor), world.scanCacheStore(), world.enrichmentStore(),
                                           world.demotedPathsStore(), world.notifier, std::move(services)));
}

void scan(CleanupViewModel& model, bool incremental)
{
    bool ended = false;
    model.startScan(incremental, [&] { ended = true; });
    EXPECT_TRUE(pumpEventsUntil([&] { return ended; }, std::chrono::seconds(60)));
}

std::unique_ptr<CleanupViewModel> scannedModel(ViewModelWorld& world, std::shared_ptr<CleanupExecuting> executor)
{
    auto model = modelOver(world, std::move(executor), productionEngine(world));
    scan(*model, false);
    return model;
}

QStringList pathsOf(const std::vector<const CleanupGroup*>& groups)
{
    QStringList paths;
    for (const CleanupGroup* group : groups) {
        for (const ScannableItem& item : group->items) paths.append(item.url);
    }
    return paths;
}

QStringList pathsOf(const std::vector<CleanupGroup>& groups)
{
    std::vector<const CleanupGroup*> pointers;
    for (const CleanupGroup& group : groups) pointers.push_back(&group);
    return pathsOf(pointers);
}

QSet<FileUrl> idsOf(const QStringList& paths)
{
    return QSet<FileUrl>(paths.begin(), paths.end());
}

// Every figure the cleanup screen and Home show of a list, each by the id of what it names.
struct ShownFigures {
    qint64 found = 0;
    qint64 listed = 0;
    std::map<QString, qint64> sections;
    std::map<QString, qint64> groups;
    std::map<QString, qint64> segments;
    QSet<FileUrl> selected;
    qint64 selectedBytes = 0;
    qint64 freedBytes = 0;
    qint64 selectedItems = 0;
    std::map<QString, qint64> homeCategories;
    qint64 homeExplained = 0;
    // What the figures are worked out from: each item's size and hard-linked files.
    std::map<FileUrl, std::pair<qint64, std::vector<LinkedFile>>> items;
};

ShownFigures figuresOf(const CleanupViewModel& model)
{
    ShownFigures figures;
    figures.found = model.foundTotalBytes();
    figures.listed = model.totalBytes();
    for (const auto& section : model.sections()) {
        figures.sections[section.section.id] = section.bytes;
        for (const CleanupGroup* group : section.groups.pointers())
            figures.groups[group->id] = model.groupTotal(*group);
    }
    for (const StorageSegment& segment : model.storageSegments()) figures.segments[segment.id] = segment.bytes;
    figures.selected = model.selectedItemIDs();
    const auto selection = model.selectionSnapshot();
    figures.selectedBytes = model.selectedBytes();
    figures.freedBytes = selection.freedBytes;
    figures.selectedItems = selection.itemCount;
    const ConsultantBreakdown home = ConsultantBreakdown::build(model.groups(), 1LL << 40);
    for (const auto& category : home.categories) figures.homeCategories[category.category.id] = category.totalBytes;
    figures.homeExplained = home.explainedBytes;
    for (const CleanupGroup& group : model.groups()) {
        for (const ScannableItem& item : group.items) {
            const auto files = item.linkedFiles.files();
            figures.items[item.url] = {item.size, std::vector<LinkedFile>(files.begin(), files.end())};
        }
    }
    return figures;
}

void expectSameFigures(const ShownFigures& shown, const ShownFigures& scanned)
{
    EXPECT_EQ(shown.found, scanned.found);
    EXPECT_EQ(shown.listed, scanned.listed);
    EXPECT_EQ(shown.sections, scanned.sections);
    EXPECT_EQ(shown.groups, scanned.groups);
    EXPECT_EQ(shown.segments, scanned.segments);
    EXPECT_EQ(shown.selected, scanned.selected);
    EXPECT_EQ(shown.selectedBytes, scanned.selectedBytes);
    EXPECT_EQ(shown.freedBytes, scanned.freedBytes);
    EXPECT_EQ(shown.selectedItems, scanned.selectedItems);
    EXPECT_EQ(shown.homeCategories, scanned.homeCategories);
    EXPECT_EQ(shown.homeExplained, scanned.homeExplained);
    EXPECT_TRUE(shown.items == scanned.items) << "the items and their hard-linked files differ";
}

}  // namespace

TEST(HardLinkFigures, ListFiguresCountEachFileOnceAsDuDoes)
{
    ViewModelWorld world;
    const LinkedHome home(world.home);
    auto model = scannedModel(world, world.executor);

    const QStringList listed = pathsOf(model->groups());
    for (const QString& place : {home.store(), home.app(1), home.app(2), home.pip(), home.yarn()}) {
        EXPECT_TRUE(listed.contains(place)) << place.toStdString();
    }
    const qint64 everything = duTotal(listed);
    // Three names of each store file are counted once, and so are the Yarn file's two.
    EXPECT_EQ(model->totalBytes(), everything);
    EXPECT_EQ(model->foundTotalBytes(), everything);
    // The hero's indexed figure: pip and Yarn are listed by their own groups and by the discovery
    // of ~/.cache as the scan goes.
    EXPECT_EQ(model->indexedBytes(), everything);

    qint64 segments = 0;
    for (const StorageSegment& segment : model->storageSegments()) segments += segment.bytes;
    EXPECT_EQ(segments, everything);
    for (const auto& section : model->sections()) {
        SCOPED_TRACE(section.section.id.toStdString());
        EXPECT_EQ(section.bytes, duTotal(pathsOf(section.groups.pointers())));
        for (const CleanupGroup* group : section.groups.pointers()) {
            SCOPED_TRACE(group->id.toStdString());
            EXPECT_EQ(model->groupTotal(*group), duTotal(pathsOf({group})));
        }
    }
}

TEST(HardLinkFigures, TheSelectedFigureCountsOnceAndTheSheetSaysWhatLeavesTheDisk)
{
    ViewModelWorld world;
    const LinkedHome home(world.home);
    auto model = scannedModel(world, world.executor);
    const qint64 storeFiles = allocated(world.home.at(".local/share/pnpm/store/v3/files/00/pkg-a")) +
                              allocated(world.home.at(".local/share/pnpm/store/v3/files/01/pkg-b"));
    const qint64 keptByDocuments = allocated(world.home.at("Documents/keep.bin"));

    struct Case {
        const char* name;
        QStringList selected;
        qint64 stays;  // of the selection's bytes, what deleting it leaves on disk
    };
    const Case cases[] = {
        {"the store alone: its files stay linked from the projects", {home.store()}, storeFiles},
        {"one project: the store and the other project keep its files", {home.app(1)}, storeFiles},
        {"the store and both projects: every link goes", {home.store(), home.app(1), home.app(2)}, 0},
        {"the pip cache: a file stays linked from Documents", {home.pip()}, keptByDocuments},
        {"the Yarn cache: both links lie inside it", {home.yarn()}, 0},
        {"everything listed", pathsOf(model->groups()), keptByDocuments},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setSelectedItemIDs(idsOf(c.selected));
        const auto snapshot = model->selectionSnapshot();
        EXPECT_EQ(snapshot.bytes, duTotal(c.selected));
        EXPECT_EQ(model->selectedBytes(), snapshot.bytes);
        EXPECT_EQ(snapshot.freedBytes, duTotal(c.selected) - c.stays);
    }
}

// Home's cleanup opportunities count as the cleanup screen does: a category counts each of its
// files once, the explained total counts each file once, and a category that reaches the files
// of another says how much it shares, with the figure the cleanup screen's section shows.
TEST(HardLinkFigures, HomesCategoriesCountEachFileOnceAndAgreeWithTheSections)
{
    ViewModelWorld world;
    const LinkedHome home(world.home);
    auto model = scannedModel(world, world.executor);
    const qint64 storeFiles = allocated(world.home.at(".local/share/pnpm/store/v3/files/00/pkg-a")) +
                              allocated(world.home.at(".local/share/pnpm/store/v3/files/01/pkg-b"));

    const ConsultantBreakdown breakdown = ConsultantBreakdown::build(model->groups(), 1'000'000'000'000);
    // Found and explained name the same items here: the same figure, each file once.
    EXPECT_EQ(breakdown.explainedBytes, duTotal(pathsOf(model->groups())));
    EXPECT_EQ(breakdown.explainedBytes, model->foundTotalBytes());

    std::map<QString, const ConsultantCategorySummary*> byID;
    for (const auto& summary : breakdown.categories) byID[summary.category.id] = &summary;
    std::map<QString, const Presentation::SectionEntry*> sectionByID;
    const auto sections = model->sections();
    for (const auto& section : sections) sectionByID[section.section.id] = &section;
    ASSERT_TRUE(byID.count("nodejs") && byID.count("caches"));
    ASSERT_TRUE(sectionByID.count("development") && sectionByID.count("caches"));
    struct Case {
        const char* category;
        const char* section;  // the section that lists the same items
        QStringList paths;
    };
    const Case cases[] = {
        {"nodejs", "development", {home.app(1), home.app(2)}},
        // The pip cache holds a file linked from Documents: it counts as the cache holds it.
        {"caches", "caches", {home.store(), home.pip(), home.yarn()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        const ConsultantCategorySummary& summary = *byID.at(c.category);
        const Presentation::SectionEntry& section = *sectionByID.at(c.section);
        EXPECT_EQ(summary.totalBytes, duTotal(c.paths));
        EXPECT_EQ(summary.totalBytes, section.bytes);
        // The projects' modules and the store name the same files.
        EXPECT_EQ(summary.sharedBytes, storeFiles);
        EXPECT_EQ(section.sharedBytes, storeFiles);
    }
}

TEST(HardLinkFigures, AfterTheStoreIsDeletedTheProjectsFreeTheFilesTheyAloneHold)
{
    ViewModelWorld world;
    const LinkedHome home(world.home);
    auto model = scannedModel(world, std::make_shared<SystemCleanupExecutor>(HomePlaces::at(world.home.path())));
    const qint64 before = model->foundTotalBytes();
    const qint64 storeAlone = duTotal({home.store()}) - allocated(world.home.at(".local/share/pnpm/store/v3/files/00/pkg-a")) -
                              allocated(world.home.at(".local/share/pnpm/store/v3/files/01/pkg-b"));

    model->setSelectedItemIDs({home.store()});
    ASSERT_TRUE(model->deleteSelected());
    ASSERT_TRUE(pumpEventsUntil([&] { return model->phase() == CleanupPhase::idle(); }));
    ASSERT_FALSE(QFile::exists(home.store()));

    // The candidates drop by what left the disk: the store's files live on in the projects.
    EXPECT_EQ(before - model->foundTotalBytes(), storeAlone);
    EXPECT_EQ(model->foundTotalBytes(), duTotal(pathsOf(model->groups())));
    // The projects now hold every link of those files: deleting both frees them.
    model->setSelectedItemIDs({home.app(1), home.app(2)});
    EXPECT_EQ(model->selectionSnapshot().freedBytes, duTotal({home.app(1), home.app(2)}));
    model->setSelectedItemIDs({home.app(1)});
    EXPECT_EQ(model->selectionSnapshot().freedBytes, duTotal({home.app(1), home.app(2)}) - duTotal({home.app(2)}));
}

}  // namespace vessa::test

namespace vessa::test {

// The first frame after a start shows what the scan that wrote the cache showed: the items keep
// their hard-linked files through scan-cache.json, and through an incremental scan that keeps
// the restored groups it did not scan again.
TEST(HardLinkFigures, ARestartShowsTheFiguresTheScanShowed)
{
    ViewModelWorld world;
    const LinkedHome home(world.home);
    ShownFigures scanned;
    {
        auto model = scannedModel(world, world.executor);
        scanned = figuresOf(*model);
        model->waitForScanCacheWrites();
    }
    // Worth checking: the list holds files reached from several places and one linked from outside.
    QStringList listed;
    qint64 sizes = 0;
    for (const auto& [url, item] : scanned.items) {
        listed.append(url);
        sizes += item.first;
    }
    ASSERT_EQ(scanned.found, duTotal(listed));
    ASSERT_LT(scanned.found, sizes);
    ASSERT_LT(scanned.freedBytes, scanned.selectedBytes);

    struct Case {
        const char* name;
        bool incrementalScan;  // after the restore, only the Yarn cache is scanned again
    };
    for (const Case c : {Case{"restored", false}, Case{"restored, then Yarn scanned again", true}}) {
        SCOPED_TRACE(c.name);
        auto restored = modelOver(world, world.executor, productionEngine(world, {"cache.yarn"}));
        ASSERT_TRUE(restored->didHydrateFromScanCache());
        expectSameFigures(figuresOf(*restored), scanned);
        if (!c.incrementalScan) continue;
        scan(*restored, true);
        expectSameFigures(figuresOf(*restored), scanned);
        restored->waitForScanCacheWrites();
        // And what that scan saved restores the same again.
        expectSameFigures(figuresOf(*modelOver(world, world.executor, productionEngine(world))), scanned);
    }
}

}  // namespace vessa::test
