/*
 * Tests InstallerProbe, which lists installer files found directly in the home folder and its
 * Downloads and Desktop folders, largest first. It derives an enrichment key from each file name,
 * so that different versions of one product share a key. Sizes come from a PathSizeCalculator
 * table filled by the test, not from disk, and the calculator records each request. The tests also
 * check that a stopped scan or a missing home folder returns ProbeResult::empty().
 */
#include "probes/InstallerProbe.h"

#include "probes/ProbeTestSupport.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace vessa;
using namespace vessa::test;

TEST(InstallerProbe, KeysNameTheProductAcrossVersions)
{
    struct Case {
        const char* fileName;
        const char* key;
    };
    // Two worked cases: both Xcode names map to "installer:xcode", and "Foo.DMG" loses its
    // upper-case extension. For "Tool-2.pkg", "Big_Sur.xip", "tool-2.rpm" and "setup.run" the
    // extension stays, and '-' and '_' become spaces. "___.dmg" keeps its underscores.
    const Case cases[] = {
        {"Xcode_15.2.dmg", "installer:xcode"},
        {"Xcode_15.1.dmg", "installer:xcode"},
        {"Firefox 120.0.dmg", "installer:firefox"},
        {"Foo.DMG", "installer:foo"},
        {"Tool-2.pkg", "installer:tool 2.pkg"},
        {"Big_Sur.xip", "installer:big sur.xip"},
        {"___.dmg", "installer:___"},
        {"15.2-beta.dmg", "installer:15.2"},
        {"tool_1.2_amd64.deb", "installer:tool"},
        {"tool-2.rpm", "installer:tool 2.rpm"},
        {"setup.run", "installer:setup.run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(InstallerProbe::installerKey(c.fileName).rawValue, c.key);
    }
}

TEST(InstallerProbe, FindsInstallersDirectlyInTheThreeFolders)
{
    TempHome home;
    auto sizes = std::make_shared<PathSizeCalculator>();
    // Each helper call creates the file under the temporary home and registers the size the
    // calculator will report for that path.
    const auto file = [&](const QString& relative, qint64 bytes) { sizes->set(home.makeFile(relative, 1), bytes); };
    file("Setup.pkg", 10);
    file("Downloads/Xcode_15.1.dmg", 300);
    file("Downloads/Xcode_15.2.dmg", 300);
    file("Downloads/Foo.DMG", 20);
    // A zero-byte installer is expected to be left out.
    file("Downloads/Empty.dmg", 0);
    // The .exe, the .zip, the extensionless "dmg", the hidden file and the file in a subfolder are
    // all absent from the expected list.
    file("Downloads/tool.exe", 500);
    file("Downloads/archive.zip", 500);
    file("Downloads/dmg", 500);
    file("Downloads/.hidden.dmg", 500);
    file("Downloads/sub/Nested.dmg", 500);
    // A folder named *.pkg is listed as one item of size 40 with isDirectory set, and its Contents
    // subfolder is not listed.
    sizes->set(home.makeFolder("Desktop/Bundle.pkg/Contents"), 0);
    sizes->set(home.at("Desktop/Bundle.pkg"), 40);
    // The symlink is listed as its own item with its own size of 5, separate from its target
    // Foo.DMG.
    sizes->set(home.makeLink("Desktop/Linked.dmg", home.at("Downloads/Foo.DMG")), 5);

    const ProbeResult result =
        InstallerProbe(testMetadata("installers.forgotten")).run(probeContext(home.path(), sizes));
    ASSERT_TRUE(result.group.has_value());
    EXPECT_TRUE(result.errors.empty());
    // Sizes 300, 300, 40, 20, 10 and 5 give this order. The two 300-byte Xcode images keep 15.1
    // before 15.2.
    const std::vector<std::string> expected{home.at("Downloads/Xcode_15.1.dmg").toStdString(),
                                            home.at("Downloads/Xcode_15.2.dmg").toStdString(),
                                            home.at("Desktop/Bundle.pkg").toStdString(),
                                            home.at("Downloads/Foo.DMG").toStdString(),
                                            home.at("Setup.pkg").toStdString(),
                                            home.at("Desktop/Linked.dmg").toStdString()};
    EXPECT_EQ(itemPaths(result), expected);

    // Returns a default ScannableItem when no item has that path, so the checks below fail instead
    // of reading past the end.
    const auto item = [&](const QString& relative) {
        for (const ScannableItem& i : result.group->items) {
            if (i.url == home.at(relative)) return i;
        }
        return ScannableItem{};
    };
    EXPECT_TRUE(item("Desktop/Bundle.pkg").isDirectory);
    EXPECT_FALSE(item("Desktop/Linked.dmg").isDirectory);
    EXPECT_FALSE(item("Downloads/Foo.DMG").isDirectory);
    EXPECT_EQ(item("Downloads/Xcode_15.1.dmg").enrichmentKey.rawValue, "installer:xcode");
    EXPECT_EQ(item("Downloads/Foo.DMG").enrichmentKey.rawValue, "installer:foo");
    EXPECT_EQ(result.group->subtitle, itemCountSubtitle(testMetadata("installers.forgotten"), 6));
    // Every size request must use the plain measurement, with neither disk usage nor link
    // awareness.
    for (const auto& call : sizes->calls()) {
        EXPECT_FALSE(call.preferDiskUsage);
        EXPECT_FALSE(call.linkAware);
    }
}

TEST(InstallerProbe, CancelledScanStopsLooking)
{
    TempHome home;
    auto sizes = std::make_shared<PathSizeCalculator>();
    sizes->set(home.makeFile("Downloads/A.dmg", 1), 10);
    ProbeContext context = probeContext(home.path(), sizes);
    std::stop_source source;
    // Stopping before run() means no folder is read and no size is requested.
    source.request_stop();
    context.stop = source.get_token();
    EXPECT_EQ(InstallerProbe(testMetadata("installers.forgotten")).run(context), ProbeResult::empty());
    EXPECT_TRUE(sizes->calls().empty());
}

TEST(InstallerProbe, MissingFoldersGiveNoGroup)
{
    TempHome home;
    const auto sizes = std::make_shared<PathSizeCalculator>();
    // "gone" is never created, so none of the three folders exists.
    EXPECT_EQ(InstallerProbe(testMetadata("installers.forgotten")).run(probeContext(home.at("gone"), sizes)),
              ProbeResult::empty());
}
