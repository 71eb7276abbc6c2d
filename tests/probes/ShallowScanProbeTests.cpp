/*
 * Tests ShallowScanProbe, which looks one level under a folder of the home and sizes each direct
 * child with disk usage and without following links. It offers the children of at least a minimum
 * size, largest first. The Fixture builds children in a temporary home with sizes from a
 * PathSizeCalculator and supplies a four-thread sizing pool, so tests can read both the result and
 * the sorted list of measured paths. Further tests cover hidden and claimed children, the
 * bundle-identifier filter for uninstalled applications, expectations told to shared walks, a
 * missing root, cancellation, and links measured with the real disk calculator.
 */
#include "probes/ShallowScanProbe.h"

#include "probes/DiskSizeCalculator.h"

#include "ProbeTestSupport.h"
#include "support/TempHome.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>

using namespace vessa;
using namespace vessa::test;

namespace {

// 10 × 1,048,576 = 10,485,760 bytes, the minimum size in most tests.
constexpr qint64 tenMiB = 10'485'760;

GroupMetadata discoverMetadata(const QString& id)
{
    return GroupMetadata{id,
                         "magnifyingglass",
                         CleanupSection::caches(),
                         CleanupProviderID{"discover"},
                         RelevancePolicy::standard,
                         QString(),
                         Safety::revisar};
}

struct Fixture {
    TempHome home;
    std::shared_ptr<PathSizeCalculator> sizes = std::make_shared<PathSizeCalculator>();
    // Each fixture has its own pool capped at four threads, so children may be sized in parallel.
    // That is why measured() sorts the calls, which can arrive in any order.
    std::shared_ptr<QThreadPool> pool = std::make_shared<QThreadPool>();

    Fixture() { pool->setMaxThreadCount(4); }

    // A child of the root with the size the calculator will report for it.
    QString child(const QString& root, const QString& name, qint64 bytes, bool folder = true)
    {
        // Files and folders both get a table size, so plain files can be checked too.
        const QString path = folder ? home.makeFolder(root + "/" + name) : home.makeFile(root + "/" + name);
        sizes->set(path, bytes);
        return path;
    }

    ProbeContext context() const
    {
        ProbeContext c = probeContext(home.path(), sizes);
        c.sizingPool = pool;
        return c;
    }

    std::vector<QString> measured() const
    {
        std::vector<QString> urls;
        for (const auto& call : sizes->calls()) urls.push_back(call.url);
        std::sort(urls.begin(), urls.end());
        return urls;
    }
};

}  // namespace

TEST(ShallowScanProbe, OffersChildrenOfAtLeastTheMinimumLargestFirst)
{
    Fixture f;
    const QString exact = f.child("Library/Caches", "exact", tenMiB);
    // One byte short is dropped while exactly tenMiB is kept, so the minimum is inclusive.
    f.child("Library/Caches", "oneByteShort", tenMiB - 1);
    f.child("Library/Caches", "empty", 0);
    const QString big = f.child("Library/Caches", "com.big.cache", 3 * tenMiB);
    const QString file = f.child("Library/Caches", "blob.db", 2 * tenMiB, /*folder=*/false);

    const ShallowScanProbe probe(discoverMetadata("discover.caches"), "Library/Caches", tenMiB, false);
    const ProbeResult result = probe.run(f.context());

    ASSERT_TRUE(result.group);
    EXPECT_TRUE(result.errors.empty());
    // By size: big (30 MiB), then the 20 MiB file, then exact (10 MiB).
    EXPECT_EQ(itemPaths(result),
              (std::vector<std::string>{big.toStdString(), file.toStdString(), exact.toStdString()}));
    const ScannableItem& plainFile = result.group->items[1];
    EXPECT_EQ(plainFile.name, "blob.db");
    EXPECT_TRUE(plainFile.isDirectory) << "a plain file carries the folder flag too";
    // Children are keyed by bundle: plus the child's name, not by its path.
    EXPECT_EQ(plainFile.enrichmentKey.rawValue, "bundle:blob.db");
    EXPECT_EQ(plainFile.id, file);
    EXPECT_FALSE(plainFile.displayLabel);
    EXPECT_EQ(result.group->id, "discover.caches");
    EXPECT_EQ(result.group->providerID.rawValue, "discover");

    for (const auto& call : f.sizes->calls()) {
        SCOPED_TRACE(call.url.toStdString());
        EXPECT_TRUE(call.preferDiskUsage);
        EXPECT_FALSE(call.linkAware) << "discovered items are measured as themselves, links not followed";
    }
}

TEST(ShallowScanProbe, SkipsHiddenAndClaimedChildren)
{
    Fixture f;
    const QString kept = f.child("Library/Caches", "kept", tenMiB);
    f.child("Library/Caches", ".hidden", 5 * tenMiB);
    const QString claimed = f.child("Library/Caches", "claimed", 5 * tenMiB);
    ProbeContext context = f.context();
    // A child listed in claimedPaths must be neither offered nor measured.
    context.claimedPaths = {claimed};

    const ShallowScanProbe probe(discoverMetadata("discover.caches"), "Library/Caches", tenMiB, false);
    const ProbeResult result = probe.run(context);

    EXPECT_EQ(itemPaths(result), (std::vector<std::string>{kept.toStdString()}));
    EXPECT_EQ(f.measured(), (std::vector<QString>{kept})) << "neither hidden nor claimed children are measured";
}

TEST(ShallowScanProbe, KeepsOnlyBundleIdentifiersOfUninstalledApplications)
{
    struct Case {
        const char* name;
        bool kept;
    };
    // A name counts only with at least three non-empty dot-separated parts and no spaces. Of
    // those, only names absent from installedBundleIDs are kept.
    const Case cases[] = {
        {"com.example.gone", true},      {"com.example.installed", false},
        {"Com.Example.Installed", true},  // the comparison is exact: another case is another application
        {"com.example", false},          {"plainfolder", false},
        {"com..example", false},         {"com.example.", false},
        {"com.my app.x", false},
    };
    Fixture f;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // tenMiB + 1 puts every child over the minimum, so only the name filter decides.
        const QString path = f.child("Library/Application Support", c.name, tenMiB + 1);
        if (c.kept) expected.push_back(path.toStdString());
    }
    // Both sides are sorted because with equal sizes the result order would follow directory
    // listing order.
    std::sort(expected.begin(), expected.end());
    ProbeContext context = f.context();
    context.installedBundleIDs = {"com.example.installed"};

    const ShallowScanProbe probe(discoverMetadata("discover.appSupport"), "Library/Application Support", tenMiB, true);
    auto paths = itemPaths(probe.run(context));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, expected);
}

// What the probe tells the scan's shared walks it will measure is what it measures.
TEST(ShallowScanProbe, ExpectsToMeasureWhatItMeasures)
{
    Fixture f;
    std::vector<QString> children;
    for (const char* name :
         {"com.example.gone", "com.example.installed", "plainfolder", ".com.hidden.one", "com.claimed.one"}) {
        children.push_back(f.child("Library/Application Support", name, tenMiB + 1));
    }
    ProbeContext context = f.context();
    context.installedBundleIDs = {"com.example.installed"};
    // The last child is claimed, the hidden one starts with a dot, plainfolder is no bundle id and
    // com.example.installed is installed, which leaves only the first child.
    context.claimedPaths = {children.back()};
    context.walks = std::make_shared<SharedWalks>();

    const ShallowScanProbe probe(discoverMetadata("discover.appSupport"), "Library/Application Support", tenMiB, true);
    probe.expectMeasurements(context);
    probe.run(context);
    EXPECT_EQ(f.measured(), (std::vector<QString>{children.front()}));
    for (const QString& child : children) {
        SCOPED_TRACE(child.toStdString());
        // Only the first child is announced, matching the single measured path.
        EXPECT_EQ(expectsToMeasure(*context.walks, child), child == children.front());
    }
}

TEST(ShallowScanProbe, MissingRootGivesTheEmptyResult)
{
    Fixture f;
    const ShallowScanProbe probe(discoverMetadata("discover.caches"), "Library/Caches", tenMiB, false);
    // With no Library/Caches at all, the result is empty.
    EXPECT_EQ(probe.run(f.context()), ProbeResult::empty());

    // A file where the root folder should be gives the same empty result, not an error.
    f.home.makeFile("Library/Caches", QByteArray("not a folder"));
    EXPECT_EQ(probe.run(f.context()), ProbeResult::empty());
}

TEST(ShallowScanProbe, CancelledScanOffersNothingFurther)
{
    Fixture f;
    f.child("Library/Caches", "a", 5 * tenMiB);
    f.child("Library/Caches", "b", 5 * tenMiB);
    std::stop_source stop;
    // Stopped before run: no group, no message and no size request.
    stop.request_stop();
    ProbeContext context = f.context();
    context.stop = stop.get_token();

    const ShallowScanProbe probe(discoverMetadata("discover.caches"), "Library/Caches", tenMiB, false);
    const ProbeResult result = probe.run(context);
    EXPECT_FALSE(result.group);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_TRUE(f.sizes->calls().empty());
}

TEST(ShallowScanProbe, LinkedChildrenAreMeasuredAsLinks)
{
    TempHome home;
    home.makeFile("elsewhere/big.bin", 2 * 1024 * 1024);
    home.makeFile("Library/Caches/real/data.bin", 2 * 1024 * 1024);
    // The link's target holds 2 MiB, over the 1 MiB minimum, yet the link must not be offered
    // because it is measured as a link.
    home.makeLink("Library/Caches/linked", home.at("elsewhere"));
    // The real disk calculator replaces the table here, so sizes come from the files themselves.
    ProbeContext context = probeContext(home.path(), std::make_shared<DiskSizeCalculator>());

    const ShallowScanProbe probe(discoverMetadata("discover.caches"), "Library/Caches", 1024 * 1024, false);
    EXPECT_EQ(itemPaths(probe.run(context)), (std::vector<std::string>{home.at("Library/Caches/real").toStdString()}))
        << "the bytes behind a link are not freed by deleting it";
}

TEST(ShallowScanProbe, BundleIdentifierShape)
{
    // Four parts pass. A leading, trailing or doubled dot, a space, or fewer than three parts all
    // fail.
    const std::pair<const char*, bool> cases[] = {
        {"com.apple.Safari", true}, {"a.b.c.d", true},   {"com.apple", false}, {"single", false},    {"", false},
        {"com..apple", false},      {".com.a.b", false}, {"com.a.b.", false},  {"com.a b.c", false},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ShallowScanProbe::looksLikeBundleID(name), expected);
    }
}
