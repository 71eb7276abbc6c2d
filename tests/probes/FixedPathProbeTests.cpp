/*
 * Checks FixedPathProbe's catalog rows and how one row turns fixed places under a temporary home
 * into scan items. A Scene creates files and folders in a TempHome and tells a fake
 * PathSizeCalculator what each path measures. Its setAges moves access and modification times back
 * from the context's now, so the age filters can be checked. Each test picks a catalog row by id,
 * runs it, and compares the sorted keys or names, the item fields and the recorded size calls. It
 * also covers hidden entries, links, names that are not valid text, unlistable folders and
 * cancelled scans.
 */
#include "probes/FixedPathProbe.h"

#include "probes/ProbeTestSupport.h"
#include "support/PermissionChecksEnforced.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

using namespace vessa;
using vessa::test::PathSizeCalculator;
using vessa::test::TempHome;

namespace {

// Seconds in a day; ages are given in days and converted with this.
constexpr qint64 day = 86'400;

// Finds a catalog row by id. On a miss it records a failure and returns the first row, so the test
// goes on and reports its own mismatches too.
FixedPathProbe row(const QString& id)
{
    for (FixedPathProbe probe : FixedPathProbe::catalog()) {
        if (probe.metadata().id == id) return probe;
    }
    ADD_FAILURE() << "no catalog row " << id.toStdString();
    return FixedPathProbe::catalog().front();
}

// A home folder whose places measure what the test says; everything else measures 0.
struct Scene {
    TempHome home;
    std::shared_ptr<PathSizeCalculator> sizes = std::make_shared<PathSizeCalculator>();

    // The file holds one byte on disk; the size a probe sees comes only from the fake calculator.
    QString file(const QString& relative, qint64 measured)
    {
        const QString path = home.makeFile(relative, 1);
        sizes->set(path, measured);
        return path;
    }
    QString folder(const QString& relative, qint64 measured)
    {
        const QString path = home.makeFolder(relative);
        sizes->set(path, measured);
        return path;
    }
    ProbeContext context() const { return vessa::test::probeContext(home.path(), sizes); }
    QDateTime now() const { return context().now; }

    // Access and modification dates set apart, seconds before the context's now.
    void setAges(const QString& relative, qint64 accessedSecondsAgo, qint64 modifiedSecondsAgo)
    {
        // times[0] is the access time and times[1] the modification time. AT_SYMLINK_NOFOLLOW sets
        // a link's own times rather than its target's. For 91 days the result is now − 7,862,400
        // seconds.
        const qint64 now = this->now().toSecsSinceEpoch();
        struct timespec times[2] = {{static_cast<time_t>(now - accessedSecondsAgo), 0},
                                    {static_cast<time_t>(now - modifiedSecondsAgo), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(home.at(relative)).constData(), times, AT_SYMLINK_NOFOLLOW),
                  0);
    }
    void setAge(const QString& relative, qint64 secondsAgo) { setAges(relative, secondsAgo, secondsAgo); }
};

// Sorted so checks do not depend on the order the probe returns items in.
std::vector<QString> keys(const ProbeResult& result)
{
    std::vector<QString> found;
    if (result.group) {
        for (const ScannableItem& item : result.group->items) found.push_back(item.enrichmentKey.rawValue);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<QString> names(const ProbeResult& result)
{
    std::vector<QString> found;
    if (result.group) {
        for (const ScannableItem& item : result.group->items) found.push_back(item.name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// The catalog must hold exactly these twenty rows, in this order, with every setting shown.
// Downloads rows alone exclude installer extensions and have age limits, apart from logs.stale (30
// days).
TEST(FixedPathCatalog, HoldsTheTwentyRowsInRegistryOrder)
{
    using enum AgeMetric;
    struct Case {
        const char* id;
        QStringList paths;
        bool expand;
        qint64 minBytes;
        std::optional<qint64> olderThanDays;
        AgeMetric metric;
        bool preferDiskUsage;
        bool installerExtensions;
        const char* icon;
        const char* section;
        const char* provider;
        bool alwaysRelevant;
        Safety safety;
    };
    // Short names for the two Safety values the rows use.
    const auto seguro = Safety::seguro;
    const auto revisar = Safety::revisar;
    const Case cases[] = {
        {"cache.npm",
         {".npm/_cacache"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"cache.pnpm",
         {"Library/pnpm/store", ".pnpm-store"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"cache.yarn",
         {"Library/Caches/Yarn"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"cache.cargo",
         {".cargo/registry", ".cargo/git"},
         true,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"cache.go",
         {"Library/Caches/go-build", "go/pkg/mod"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         revisar},
        {"cache.gradle",
         {".gradle/caches"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"cache.pip",
         {"Library/Caches/pip"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"cache.poetry",
         {".cache/pypoetry", "Library/Caches/pypoetry"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"cache.uv",
         {".cache/uv", ".local/share/uv/cache"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"cache.bun",
         {".bun/install/cache"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"cache.nuget",
         {".nuget/packages"},
         true,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"cache.rbenv",
         {".rbenv/src"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         revisar},
        {"cache.cocoapods",
         {"Library/Caches/CocoaPods"},
         false,
         0,
         {},
         modification,
         true,
         false,
         "shippingbox",
         "caches",
         "cache",
         false,
         seguro},
        {"xcode.derivedData",
         {"Library/Developer/Xcode/DerivedData"},
         true,
         0,
         {},
         modification,
         true,
         false,
         "hammer",
         "development",
         "fixed",
         true,
         seguro},
        {"xcode.archives",
         {"Library/Developer/Xcode/Archives"},
         true,
         0,
         {},
         modification,
         true,
         false,
         "archivebox",
         "development",
         "fixed",
         false,
         revisar},
        {"xcode.deviceSupport",
         {"Library/Developer/Xcode/iOS DeviceSupport"},
         true,
         0,
         {},
         modification,
         true,
         false,
         "iphone",
         "development",
         "fixed",
         false,
         revisar},
        {"downloads.stale",
         {"Downloads"},
         true,
         52'428'800,
         90,
         modification,
         false,
         true,
         "arrow.down.circle",
         "downloads",
         "fixed",
         false,
         revisar},
        {"downloads.unopened",
         {"Downloads"},
         true,
         0,
         90,
         lastAccess,
         false,
         true,
         "arrow.down.circle",
         "downloads",
         "fixed",
         false,
         revisar},
        {"logs.stale",
         {"Library/Logs"},
         true,
         0,
         30,
         modification,
         false,
         false,
         "doc.text",
         "system",
         "fixed",
         false,
         seguro},
        {"trash", {".Trash"}, true, 0, {}, modification, false, false, "trash", "system", "fixed", false, revisar},
    };
    // Maps each row's section text to the CleanupSection it must carry.
    const std::map<QString, CleanupSection> sections = {{"caches", CleanupSection::caches()},
                                                        {"development", CleanupSection::development()},
                                                        {"downloads", CleanupSection::downloads()},
                                                        {"system", CleanupSection::system()}};
    // The installer extensions that both Downloads rows leave out.
    const QSet<QString> installers = {"dmg", "pkg", "xip", "deb", "rpm", "run"};

    const std::vector<FixedPathProbe> catalog = FixedPathProbe::catalog();
    // The count is checked first so the loop below never indexes past the table.
    ASSERT_EQ(catalog.size(), std::size(cases));
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const Case& c = cases[i];
        const FixedPathProbe& probe = catalog[i];
        SCOPED_TRACE(c.id);
        const GroupMetadata metadata = probe.metadata();
        EXPECT_EQ(metadata.id, c.id);
        EXPECT_EQ(metadata.icon, c.icon);
        EXPECT_EQ(metadata.section, sections.at(c.section));
        EXPECT_EQ(metadata.providerID.rawValue, c.provider);
        EXPECT_EQ(metadata.relevancePolicy,
                  c.alwaysRelevant ? RelevancePolicy::alwaysRelevant : RelevancePolicy::standard);
        EXPECT_EQ(metadata.subtitle, QString());
        EXPECT_EQ(metadata.baselineSafety, c.safety);
        EXPECT_EQ(probe.relativePaths(), c.paths);
        EXPECT_EQ(probe.expandChildren(), c.expand);
        EXPECT_EQ(probe.minBytes(), c.minBytes);
        EXPECT_EQ(probe.olderThanDays(), c.olderThanDays);
        EXPECT_EQ(probe.ageMetric(), c.metric);
        EXPECT_EQ(probe.preferDiskUsage(), c.preferDiskUsage);
        EXPECT_EQ(probe.excludedExtensions(), c.installerExtensions ? installers : QSet<QString>{});
    }
}

// Rows that do not expand give one item per listed path that exists, keyed "bundle:" plus that
// path's last component. Missing paths are skipped, so yarn, with nothing present, gives no keys.
// Both pypoetry folders end up with the same key.
TEST(FixedPathProbe, CacheRowsKeyTheFoundFolderByName)
{
    struct Case {
        const char* id;
        QStringList present;
        std::vector<QString> keys;
    };
    const Case cases[] = {
        {"cache.npm", {".npm/_cacache"}, {"bundle:_cacache"}},
        {"cache.pnpm", {".pnpm-store"}, {"bundle:.pnpm-store"}},
        {"cache.pnpm", {"Library/pnpm/store", ".pnpm-store"}, {"bundle:.pnpm-store", "bundle:store"}},
        // Keys are not made unique: both folders of a row may share one.
        {"cache.poetry", {".cache/pypoetry", "Library/Caches/pypoetry"}, {"bundle:pypoetry", "bundle:pypoetry"}},
        {"cache.uv", {".local/share/uv/cache"}, {"bundle:cache"}},
        {"cache.bun", {".bun/install/cache"}, {"bundle:cache"}},
        {"cache.go", {"go/pkg/mod"}, {"bundle:mod"}},
        {"cache.yarn", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Scene scene;
        // Every present place is given 4096 bytes, enough for an item.
        for (const QString& place : c.present) scene.folder(place, 4096);
        const ProbeResult result = row(c.id).run(scene.context());
        EXPECT_EQ(keys(result), c.keys);
        EXPECT_TRUE(result.errors.empty());
        // Cache folders are measured by disk usage and without link awareness.
        for (const auto& call : scene.sizes->calls()) {
            EXPECT_TRUE(call.preferDiskUsage);
            EXPECT_FALSE(call.linkAware);
        }
        if (result.group) {
            for (const ScannableItem& item : result.group->items) EXPECT_TRUE(item.isDirectory);
        }
    }
}

// An expanded row makes an item of each visible child of each path it lists; .hidden is skipped.
// The first item is the 300-byte registry/cache folder, the largest of the three.
TEST(FixedPathProbe, ExpandedCacheRowsKeyEachVisibleEntry)
{
    Scene scene;
    scene.folder(".cargo/registry/index", 100);
    scene.folder(".cargo/registry/cache", 300);
    scene.folder(".cargo/registry/.hidden", 50);
    scene.folder(".cargo/git/checkouts", 200);

    const ProbeResult result = row("cache.cargo").run(scene.context());

    ASSERT_TRUE(result.group);
    EXPECT_EQ(keys(result), (std::vector<QString>{"bundle:cache", "bundle:checkouts", "bundle:index"}));
    EXPECT_EQ(result.group->items.front().url, scene.home.at(".cargo/registry/cache"));
    // The group takes the row's provider, "cache".
    EXPECT_EQ(result.group->providerID.rawValue, "cache");
}

// DerivedData expands to every visible child: folders, files and links alike, each keyed "url:"
// plus its path. The expected order matches the measured sizes 10, 5 and 1, largest first.
TEST(FixedPathProbe, DerivedDataListsEveryVisibleChildByPath)
{
    Scene scene;
    const QString project = scene.folder("Library/Developer/Xcode/DerivedData/App-abc", 10);
    const QString loose = scene.file("Library/Developer/Xcode/DerivedData/info.plist", 1);
    scene.folder("Library/Developer/Xcode/DerivedData/.hidden", 999);
    // A link to the project folder is given its own measured size of 5 and must not be taken for a
    // folder.
    scene.home.makeLink("Library/Developer/Xcode/DerivedData/link", project);
    scene.sizes->set(scene.home.at("Library/Developer/Xcode/DerivedData/link"), 5);

    const ProbeResult result = row("xcode.derivedData").run(scene.context());

    ASSERT_TRUE(result.group);
    EXPECT_EQ(result.group->relevancePolicy, RelevancePolicy::alwaysRelevant);
    const auto& items = result.group->items;
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0].url, project);
    EXPECT_EQ(items[0].enrichmentKey.rawValue, "url:" + project);
    EXPECT_TRUE(items[0].isDirectory);
    EXPECT_EQ(items[1].name, "link");
    EXPECT_FALSE(items[1].isDirectory);  // a link is not its target
    EXPECT_EQ(items[2].url, loose);
    EXPECT_FALSE(items[2].isDirectory);
}

// The folders a row will measure are told to the scan's shared walks ahead; files and links,
// which are not walked, are not.
TEST(FixedPathProbe, ExpectsToMeasureTheFoldersItMeasures)
{
    // Only real, visible folders are announced: the project and pip folders. The loose file, the
    // hidden folder, the link and the missing Yarn path are not.
    Scene scene;
    const QString project = scene.folder("Library/Developer/Xcode/DerivedData/App-abc", 10);
    const QString loose = scene.file("Library/Developer/Xcode/DerivedData/info.plist", 1);
    const QString hidden = scene.folder("Library/Developer/Xcode/DerivedData/.hidden", 999);
    const QString link = scene.home.makeLink("Library/Developer/Xcode/DerivedData/link", project);
    const QString pip = scene.folder("Library/Caches/pip", 10);
    const QString gone = scene.home.at("Library/Caches/Yarn");
    ProbeContext context = scene.context();
    context.walks = std::make_shared<SharedWalks>();
    // Each row announces its folders to the same SharedWalks before any measuring.
    for (const char* id : {"xcode.derivedData", "cache.pip", "cache.yarn"}) row(id).expectMeasurements(context);

    struct Case {
        QString path;
        bool expected;
    };
    const Case cases[] = {{project, true}, {pip, true}, {loose, false}, {hidden, false}, {link, false}, {gone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(vessa::test::expectsToMeasure(*context.walks, c.path), c.expected);
    }
}

// downloads.stale keeps entries modified at least 90 days ago and measuring at least 52,428,800
// bytes (50 × 1,048,576). downloads.unopened keeps entries accessed at least 90 days ago, with no
// size floor. Both drop hidden entries and installer extensions whatever their case
// ("Installer.DMG"). A bare trailing dot ("notes.") is not an installer extension.
TEST(FixedPathProbe, DownloadsFilterByExtensionAgeAndSize)
{
    constexpr qint64 mb = 1'000'000;
    struct Case {
        const char* name;
        qint64 bytes;
        qint64 accessedDaysAgo;
        qint64 modifiedDaysAgo;
        bool stale;
        bool unopened;
    };
    const Case cases[] = {
        {"big-old.zip", 60 * mb, 91, 91, true, true},
        {"small-old.zip", 40 * mb, 91, 91, false, true},
        {"exactly-floor.zip", 52'428'800, 100, 100, true, true},
        {"just-under-floor.zip", 52'428'799, 100, 100, false, true},
        {"big-young.zip", 60 * mb, 89, 89, false, false},
        {"exactly-90-days", 60 * mb, 90, 90, true, true},
        {"opened-lately.mov", 60 * mb, 3, 200, true, false},
        {"touched-lately.mov", 60 * mb, 200, 3, false, true},
        {"Installer.DMG", 60 * mb, 120, 120, false, false},
        {"tool.pkg", 60 * mb, 120, 120, false, false},
        {"Xcode.xip", 60 * mb, 120, 120, false, false},
        {"notes.", 60 * mb, 120, 120, true, true},
        {".hidden-old.zip", 60 * mb, 120, 120, false, false},
    };
    Scene scene;
    // Each file is created first and aged afterwards, so creating it does not overwrite the dates
    // set here.
    for (const Case& c : cases) {
        scene.file(QStringLiteral("Downloads/") + c.name, c.bytes);
        scene.setAges(QStringLiteral("Downloads/") + c.name, c.accessedDaysAgo * day, c.modifiedDaysAgo * day);
    }

    const std::vector<QString> stale = names(row("downloads.stale").run(scene.context()));
    const std::vector<QString> unopened = names(row("downloads.unopened").run(scene.context()));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::count(stale.begin(), stale.end(), c.name), c.stale ? 1 : 0);
        EXPECT_EQ(std::count(unopened.begin(), unopened.end(), c.name), c.unopened ? 1 : 0);
    }
    // Downloads are measured by apparent size, not by disk usage.
    for (const auto& call : scene.sizes->calls()) EXPECT_FALSE(call.preferDiskUsage);
}

// A folder is aged by its own date, not its contents'. The new file is made first and the folder's
// age set after, since adding a file would otherwise make the folder's date recent again.
TEST(FixedPathProbe, FolderInDownloadsIsAgedByItsOwnDate)
{
    Scene scene;
    scene.folder("Downloads/project", 60'000'000);
    scene.file("Downloads/project/new-file", 1);
    scene.setAge("Downloads/project", 120 * day);

    const ProbeResult result = row("downloads.stale").run(scene.context());

    ASSERT_TRUE(result.group);
    ASSERT_EQ(result.group->items.size(), 1U);
    EXPECT_TRUE(result.group->items[0].isDirectory);
    EXPECT_EQ(result.group->items[0].enrichmentKey.rawValue, "url:" + scene.home.at("Downloads/project"));
}

// Logs use a 30-day limit, inclusive: 29 days is left out, while 30 days and 31 days plus 5
// seconds are kept.
TEST(FixedPathProbe, LogsOlderThanThirtyDaysOnly)
{
    Scene scene;
    scene.folder("Library/Logs/Young", 10);
    scene.folder("Library/Logs/Boundary", 10);
    scene.folder("Library/Logs/Old", 10);
    scene.setAge("Library/Logs/Young", 29 * day);
    scene.setAge("Library/Logs/Boundary", 30 * day);
    scene.setAge("Library/Logs/Old", 31 * day + 5);

    EXPECT_EQ(names(row("logs.stale").run(scene.context())), (std::vector<QString>{"Boundary", "Old"}));
}

// A missing Trash, a Trash holding only a hidden entry, and one whose visible child measures 0 all
// give the empty result with no error messages.
TEST(FixedPathProbe, EmptyOrMissingPlacesGiveNoGroupAndNoMessages)
{
    Scene scene;
    EXPECT_EQ(row("trash").run(scene.context()), ProbeResult::empty());
    scene.folder(".Trash", 0);
    scene.folder(".Trash/.DS_Store", 100);
    EXPECT_EQ(row("trash").run(scene.context()), ProbeResult::empty());
    scene.folder(".Trash/empty-folder", 0);
    EXPECT_EQ(row("trash").run(scene.context()), ProbeResult::empty());
}

TEST(FixedPathProbe, NamesThatAreNotValidTextAreSkippedAndCounted)
{
    // Read back from text such a name would name another entry, or none: it is never an item.
    Scene scene;
    scene.folder(".Trash/kept", 10);
    // The name is built from raw bytes because 0xff is not valid UTF-8, so a QString could not
    // carry it; the entry is made with mkdir directly.
    const QByteArray odd = QFile::encodeName(scene.home.at(".Trash")) + "/old\xff";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);

    const ProbeResult result = row("trash").run(scene.context());
    EXPECT_EQ(names(result), (std::vector<QString>{"kept"}));
    // The skipped entry is reported by count in the result's errors while the valid entry is still
    // listed.
    EXPECT_EQ(result.errors, (std::vector<QString>{"1 entry was left out: its name is not valid text."}));
    ::rmdir(odd.constData());
}

TEST(FixedPathProbe, UnlistableFolderGivesNothing)
{
    Scene scene;
    scene.folder("Library/Logs/App", 10);
    scene.setAge("Library/Logs/App", 100 * day);
    // Mode 0 on Library/Logs makes it unlistable, which the enforced permission checks below make
    // the run honour.
    ASSERT_EQ(::chmod(QFile::encodeName(scene.home.at("Library/Logs")).constData(), 0), 0);

    ProbeResult result;
    {
        // The checks stay enforced only for the run; the mode is restored after, outside this
        // scope.
        vessa::test::PermissionChecksEnforced enforced;
        result = row("logs.stale").run(scene.context());
    }
    ::chmod(QFile::encodeName(scene.home.at("Library/Logs")).constData(), 0755);

    EXPECT_EQ(result, ProbeResult::empty());
}

// A stop requested before the run yields the empty result with no size measured at all.
TEST(FixedPathProbe, CancelledScanCollectsNothing)
{
    Scene scene;
    scene.folder(".Trash/old", 10);
    std::stop_source source;
    source.request_stop();
    ProbeContext context = scene.context();
    context.stop = source.get_token();

    EXPECT_EQ(row("trash").run(context), ProbeResult::empty());
    EXPECT_TRUE(scene.sizes->calls().empty());
}
