/*
 * Tests the probes that each look at one fixed place under the home: HomebrewCacheProbe, which
 * also asks brew for its cache folder; the whole-folder probes; and the listing probes for
 * backups, JetBrains caches and previews. The Fixture creates folders and files in a TempHome and
 * sets their sizes in the same step, so each path a probe sees has a size the test chose. The fake
 * runner scripts which and brew at two fixed install paths, and records the order of calls.
 * Reported brew caches count only when they are absolute, existing, non-empty folders inside the
 * home reached without links, and a second spelling of the usual folder collapses into one item.
 */
#include "probes/HomebrewCacheProbe.h"
#include "probes/IOSBackupProbe.h"
#include "probes/JetBrainsCacheProbe.h"
#include "probes/MavenCacheProbe.h"
#include "probes/SwiftPMCacheProbe.h"
#include "probes/XcodePreviewsProbe.h"

#include "probes/ProbeTestSupport.h"
#include "support/FakeCommandRunner.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace vessa;
using namespace vessa::test;

namespace {

// HomebrewCacheProbe runs which first; on a zero exit it asks --cache of both fixed brew paths, in
// this order, whatever which printed.
const QString which = QStringLiteral("/usr/bin/which");
const QString optBrew = QStringLiteral("/opt/homebrew/bin/brew");
const QString localBrew = QStringLiteral("/usr/local/bin/brew");

struct Fixture {
    TempHome home;
    std::shared_ptr<PathSizeCalculator> sizes = std::make_shared<PathSizeCalculator>();
    std::shared_ptr<FakeCommandRunner> runner = std::make_shared<FakeCommandRunner>();

    // Creates the folder and sets the size the calculator will report for it.
    QString folder(const QString& relative, qint64 bytes)
    {
        const QString path = home.makeFolder(relative);
        sizes->set(path, bytes);
        return path;
    }
    QString file(const QString& relative, qint64 bytes)
    {
        // Only one byte is written; probes see the size set on the calculator, not the real size
        // on disk.
        const QString path = home.makeFile(relative, 1);
        sizes->set(path, bytes);
        return path;
    }
    ProbeContext context() const { return probeContext(home.path(), sizes); }
    HomebrewCacheProbe homebrew() const { return HomebrewCacheProbe(testMetadata("cache.homebrew"), runner); }
    // Absolute paths as std::string, the form itemPaths returns, so they can be compared directly.
    std::vector<std::string> at(const QStringList& relatives) const
    {
        std::vector<std::string> paths;
        for (const QString& relative : relatives) paths.push_back(home.at(relative).toStdString());
        return paths;
    }
};

}  // namespace

TEST(HomebrewCacheProbe, WithoutBrewOnThePathOnlyTheUsualFolderCounts)
{
    Fixture f;
    f.folder("Library/Caches/Homebrew", 40);
    // which exits 1, so brew counts as absent: neither brew is run, and the answer pointing at
    // "other" is never read.
    f.runner->answer(which, {"brew"}, {1, ""});
    f.runner->answer(optBrew, {"--cache"}, {0, f.folder("other", 99) + "\n"});

    const ProbeResult result = f.homebrew().run(f.context());
    EXPECT_EQ(itemPaths(result), f.at({"Library/Caches/Homebrew"}));
    const ScannableItem& item = result.group->items.front();
    EXPECT_EQ(item.name, "Homebrew");
    EXPECT_EQ(item.size, 40);
    EXPECT_TRUE(item.isDirectory);
    // Folder items are keyed url:<absolute path>.
    EXPECT_EQ(item.enrichmentKey.rawValue, "url:" + f.home.at("Library/Caches/Homebrew"));
    const std::vector<FakeCommandRunner::Call> calls{{which, {"brew"}}};
    EXPECT_EQ(f.runner->calls(), calls);
    // Whole folders are measured preferring du.
    const std::vector<PathSizeCalculator::Call> measured{{f.home.at("Library/Caches/Homebrew"), true, false}};
    EXPECT_EQ(f.sizes->calls(), measured);
}

TEST(HomebrewCacheProbe, ReportedCacheFoldersAreAddedOnce)
{
    Fixture f;
    f.folder("Library/Caches/Homebrew", 40);
    const QString second = f.folder("brew2/cache", 70);
    // A zero exit from which is what leads to asking both fixed brew paths.
    f.runner->answer(which, {"brew"}, {0, "/opt/homebrew/bin/brew\n"});
    // The usual folder again, spelled with a trailing newline and slash.
    f.runner->answer(optBrew, {"--cache"}, {0, "  " + f.home.at("Library/Caches/Homebrew/") + "\n"});
    f.runner->answer(localBrew, {"--cache"}, {0, second + "\n"});

    const ProbeResult result = f.homebrew().run(f.context());
    // Two items, not three: the second spelling, with surrounding spaces and a trailing slash, is
    // matched to the usual folder.
    EXPECT_EQ(itemPaths(result), f.at({"brew2/cache", "Library/Caches/Homebrew"}));
    const std::vector<FakeCommandRunner::Call> calls{
        {which, {"brew"}}, {optBrew, {"--cache"}}, {localBrew, {"--cache"}}};
    EXPECT_EQ(f.runner->calls(), calls);
}

TEST(HomebrewCacheProbe, ReportedFoldersThatCannotBeUsedAreIgnored)
{
    // A real folder outside the home, so the cases that escape the home point at something that
    // exists and has a size.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    struct Case {
        const char* label;
        std::function<QString(Fixture&)> reported;  // what brew prints; the other brew fails
    };
    const Case cases[] = {
        {"missing folder", [](Fixture& f) { return f.home.at("nowhere"); }},
        {"empty output", [](Fixture&) { return QStringLiteral(" \n"); }},
        {"empty folder", [](Fixture& f) { return f.folder("empty", 0); }},
        {"a file", [](Fixture& f) { return f.file("file", 50); }},
        {"outside the home folder",
         [&](Fixture& f) {
             // The size is set so that location is the only ground for rejection.
             f.sizes->set(outside.path(), 50);
             return outside.path();
         }},
        {"the home folder itself",
         [](Fixture& f) {
             // The home itself exists and has bytes, yet it is not accepted as a cache.
             f.sizes->set(f.home.path(), 50);
             return f.home.path();
         }},
        {"a link to a folder",
         [](Fixture& f) {
             f.folder("real", 50);
             // The link lives inside the home and points inside it, but a link is still refused.
             const QString link = f.home.makeLink("link", f.home.at("real"));
             f.sizes->set(link, 50);
             return link;
         }},
        {"inside a linked folder that leads out",
         [&](Fixture& f) {
             QDir(outside.path()).mkpath("cache");
             // out/cache is textually inside the home but resolves through the link to the outside
             // folder.
             f.home.makeLink("out", outside.path());
             f.sizes->set(f.home.at("out/cache"), 50);
             return f.home.at("out/cache");
         }},
        {"dot-dot out of the home folder",
         [&](Fixture& f) {
             f.sizes->set(outside.path(), 50);
             // The path starts at the home, but .. walks back out of it to the sibling folder.
             return f.home.path() + "/../" + QFileInfo(outside.path()).fileName();
         }},
        {"relative path",
         [](Fixture& f) {
             // rel exists inside the home with bytes, yet the bare relative name printed by brew
             // is refused.
             f.folder("rel", 50);
             return QStringLiteral("rel");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        // which succeeds with empty output, and the second brew exits 127, so each case's only
        // candidate is the one the first brew reports.
        f.runner->answer(which, {"brew"}, {0, ""});
        f.runner->answer(optBrew, {"--cache"}, {0, c.reported(f)});
        f.runner->answer(localBrew, {"--cache"}, {127, ""});
        // The usual Library/Caches/Homebrew folder was never created, so rejecting the reported
        // folder leaves nothing.
        EXPECT_EQ(f.homebrew().run(f.context()), ProbeResult::empty());
        // The second brew is still asked.
        EXPECT_EQ(f.runner->calls().size(), 3u);
    }
}

TEST(SingleLocationProbes, WholeFolderProbesOfferTheFolderWhenItHasBytes)
{
    struct Case {
        const char* label;
        std::function<ProbeResult(const ProbeContext&)> run;
        QString relativePath;
    };
    const Case cases[] = {
        {"maven", [](const ProbeContext& c) { return MavenCacheProbe(testMetadata("cache.maven")).run(c); },
         ".m2/repository"},
        {"swiftpm", [](const ProbeContext& c) { return SwiftPMCacheProbe(testMetadata("cache.swiftpm")).run(c); },
         "Library/Caches/org.swift.swiftpm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        // A missing folder gives nothing and is not even measured.
        EXPECT_EQ(c.run(f.context()), ProbeResult::empty());
        EXPECT_TRUE(f.sizes->calls().empty());
        f.folder(c.relativePath, 0);
        // The folder exists but measures 0 bytes: it is measured, yet still not offered.
        EXPECT_EQ(c.run(f.context()), ProbeResult::empty());
        f.sizes->set(f.home.at(c.relativePath), 12);
        const ProbeResult result = c.run(f.context());
        EXPECT_EQ(itemPaths(result), f.at({c.relativePath}));
        EXPECT_EQ(result.group->items.front().enrichmentKey.rawValue, "url:" + f.home.at(c.relativePath));
        // The last request is for the folder itself, and it prefers du.
        EXPECT_TRUE(f.sizes->calls().back().preferDiskUsage);
    }
}

TEST(SingleLocationProbes, BackupsAreTheFoldersInsideTheBackupFolder)
{
    Fixture f;
    const QString root = "Library/Application Support/MobileSync/Backup/";
    f.folder(root + "00008101-A", 300);
    f.folder(root + "00008101-B", 100);
    // A file, a hidden folder and a link sit next to the two backups; none of them is offered.
    f.file(root + "Manifest.db", 500);
    f.folder(root + ".partial", 500);
    f.home.makeLink(root + "linked", f.folder("elsewhere", 500));
    // The link's own path gets a size, so its absence from the result comes from it being a link,
    // not from its size.
    f.sizes->set(f.home.at(root + "linked"), 500);

    const ProbeResult result = IOSBackupProbe(testMetadata("backup.ios")).run(f.context());
    EXPECT_EQ(itemPaths(result), f.at({root + "00008101-A", root + "00008101-B"}));
    for (const ScannableItem& item : result.group->items) {
        EXPECT_TRUE(item.isDirectory);
        EXPECT_EQ(item.enrichmentKey.rawValue, "url:" + item.url);
    }
    for (const auto& call : f.sizes->calls()) EXPECT_TRUE(call.preferDiskUsage);
}

TEST(SingleLocationProbes, EveryJetBrainsEntryIsAFolderCandidate)
{
    Fixture f;
    const QString root = "Library/Caches/JetBrains/";
    f.folder(root + "IntelliJIdea2024.1", 30);
    f.folder(root + "PyCharm2024.1", 20);
    f.file(root + ".lock", 10);

    const ProbeResult result = JetBrainsCacheProbe(testMetadata("cache.jetbrains")).run(f.context());
    // Unlike backups, every entry is offered, including the hidden .lock file, and each item is
    // marked as a directory.
    EXPECT_EQ(itemPaths(result), f.at({root + "IntelliJIdea2024.1", root + "PyCharm2024.1", root + ".lock"}));
    for (const ScannableItem& item : result.group->items) EXPECT_TRUE(item.isDirectory);
}

TEST(SingleLocationProbes, PreviewsAreFoundInsideEachDerivedDataFolder)
{
    Fixture f;
    const QString root = "Library/Developer/Xcode/DerivedData/";
    f.folder(root + "Shop-abc/Build", 100);
    f.folder(root + "Shop-abc/Previews", 40);
    f.folder(root + "Tool-def/Build", 100);
    // Only folders named Previews, one level inside each project folder, are offered; Build and
    // Index.noindex are not.
    f.folder(root + "Game-ghi/Index.noindex", 100);

    const ProbeResult result = XcodePreviewsProbe(testMetadata("xcode.previews")).run(f.context());
    EXPECT_EQ(itemPaths(result), f.at({root + "Shop-abc/Previews"}));
    EXPECT_EQ(result.group->items.front().enrichmentKey.rawValue, "url:" + f.home.at(root + "Shop-abc/Previews"));
    // The item is named after the folder itself, not the project that holds it.
    EXPECT_EQ(result.group->items.front().name, "Previews");
}

// What a listing probe tells the scan's shared walks it will measure is what it measures.
TEST(SingleLocationProbes, ListingProbesExpectToMeasureWhatTheyMeasure)
{
    Fixture f;
    const QString derived = "Library/Developer/Xcode/DerivedData/";
    const QString backups = "Library/Application Support/MobileSync/Backup/";
    f.folder(derived + "Shop-abc/Previews", 40);
    f.folder(derived + "Tool-def/Build", 100);
    f.folder(backups + "00008101-A", 300);
    f.folder(backups + ".partial", 500);
    struct Case {
        const char* name;
        std::shared_ptr<const ScanProbe> probe;
        QStringList notMeasured;
    };
    const Case cases[] = {
        {"previews",
         std::make_shared<XcodePreviewsProbe>(testMetadata("xcode.previews")),
         {derived + "Tool-def/Build"}},
        {"backups", std::make_shared<IOSBackupProbe>(testMetadata("backup.ios")), {backups + ".partial"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeContext context = f.context();
        // A fresh SharedWalks per case, so each probe's registrations are checked alone.
        context.walks = std::make_shared<SharedWalks>();
        // The calculator is shared across cases, so only the requests made after this point belong
        // to the current probe.
        const std::size_t before = f.sizes->calls().size();
        // Registration comes first, as in a scan. Every size request run makes afterwards must be
        // among the registered paths, and the paths the probe skips must not be.
        c.probe->expectMeasurements(context);
        c.probe->run(context);
        const auto calls = f.sizes->calls();
        // Without at least one new request, the loop below would pass while checking nothing.
        ASSERT_GT(calls.size(), before);
        for (std::size_t i = before; i < calls.size(); ++i) EXPECT_TRUE(expectsToMeasure(*context.walks, calls[i].url));
        for (const QString& relative : c.notMeasured)
            EXPECT_FALSE(expectsToMeasure(*context.walks, f.home.at(relative)));
    }
}

TEST(SingleLocationProbes, MissingOrUnlistablePlacesGiveNothing)
{
    Fixture f;
    // The context only carries the home path, so the file created later is still seen through it.
    const ProbeContext context = f.context();
    EXPECT_EQ(IOSBackupProbe(testMetadata("backup.ios")).run(context), ProbeResult::empty());
    EXPECT_EQ(JetBrainsCacheProbe(testMetadata("cache.jetbrains")).run(context), ProbeResult::empty());
    EXPECT_EQ(XcodePreviewsProbe(testMetadata("xcode.previews")).run(context), ProbeResult::empty());
    // A file where the folder should be cannot be listed.
    f.file("Library/Caches/JetBrains", 10);
    EXPECT_EQ(JetBrainsCacheProbe(testMetadata("cache.jetbrains")).run(context), ProbeResult::empty());
}
