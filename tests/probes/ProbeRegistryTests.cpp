/*
 * Checks that ProbeRegistry::allProbes() returns the expected probes in scan order. The rows table
 * gives, for each position, the probe's concrete class (found by typeOf through dynamic_cast), its
 * id, icon, section, provider and baseline safety. Further tests look up probes by fixed index
 * into that order to check their settings. These tests confirm that the fixed-path probes match
 * FixedPathProbe::catalog(), that every call builds new objects, and that groupMetadataByID()
 * covers every probe plus the pooled project-artifacts group. Because the indexes in
 * ConfiguresEachProbeAsItsRowSays and EveryCallBuildsANewEqualList are hard-coded, reordering rows
 * means updating them too.
 */
#include "probes/ProbeRegistry.h"

#include "probes/DockerProbes.h"
#include "probes/FixedPathProbe.h"
#include "probes/HomebrewCacheProbe.h"
#include "probes/IOSBackupProbe.h"
#include "probes/InstallerProbe.h"
#include "probes/JetBrainsCacheProbe.h"
#include "probes/MavenCacheProbe.h"
#include "probes/ProjectArtifactProbe.h"
#include "probes/ShallowScanProbe.h"
#include "probes/SimulatorProbes.h"
#include "probes/SwiftPMCacheProbe.h"
#include "probes/UninstallerSpotlightQuery.h"
#include "probes/UnusedAppsProbe.h"
#include "probes/XcodePreviewsProbe.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vessa;

namespace {

// Tries every listed probe class. The last cast that succeeds sets the name, so an object that
// converts to two listed classes reports the later one. An object of none of them reports
// "unknown".
std::string typeOf(const ScanProbe& probe)
{
    std::string name = "unknown";
    const auto test = [&](const char* candidate, bool matches) {
        if (matches) name = candidate;
    };
    test("FixedPathProbe", dynamic_cast<const FixedPathProbe*>(&probe));
    test("SimulatorProbe", dynamic_cast<const SimulatorProbe*>(&probe));
    test("ProjectArtifactProbe", dynamic_cast<const ProjectArtifactProbe*>(&probe));
    test("ShallowScanProbe", dynamic_cast<const ShallowScanProbe*>(&probe));
    test("InstallerProbe", dynamic_cast<const InstallerProbe*>(&probe));
    test("UnusedAppsProbe", dynamic_cast<const UnusedAppsProbe*>(&probe));
    test("SwiftPMCacheProbe", dynamic_cast<const SwiftPMCacheProbe*>(&probe));
    test("HomebrewCacheProbe", dynamic_cast<const HomebrewCacheProbe*>(&probe));
    test("IOSBackupProbe", dynamic_cast<const IOSBackupProbe*>(&probe));
    test("DockerImagesProbe", dynamic_cast<const DockerImagesProbe*>(&probe));
    test("DockerVolumesProbe", dynamic_cast<const DockerVolumesProbe*>(&probe));
    test("DockerBuildCacheProbe", dynamic_cast<const DockerBuildCacheProbe*>(&probe));
    test("MavenCacheProbe", dynamic_cast<const MavenCacheProbe*>(&probe));
    test("JetBrainsCacheProbe", dynamic_cast<const JetBrainsCacheProbe*>(&probe));
    test("XcodePreviewsProbe", dynamic_cast<const XcodePreviewsProbe*>(&probe));
    test("SimulatorRuntimeProbe", dynamic_cast<const SimulatorRuntimeProbe*>(&probe));
    return name;
}

// Expected values for one probe, as strings. section is a CleanupSection id resolved by
// sectionNamed, and safety is compared with safetyRawValue.
struct Row {
    const char* type;
    const char* id;
    const char* icon;
    const char* section;
    const char* provider;
    const char* safety;
};

// The registry's table, in scan order.
const Row rows[] = {
    {"FixedPathProbe", "cache.npm", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "cache.pnpm", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "cache.yarn", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "cache.cargo", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "cache.go", "shippingbox", "caches", "cache", "revisar"},
    {"FixedPathProbe", "cache.gradle", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "cache.pip", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "cache.poetry", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "cache.uv", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "cache.bun", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "cache.nuget", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "cache.rbenv", "shippingbox", "caches", "cache", "revisar"},
    {"FixedPathProbe", "cache.cocoapods", "shippingbox", "caches", "cache", "seguro"},
    {"FixedPathProbe", "xcode.derivedData", "hammer", "development", "fixed", "seguro"},
    {"FixedPathProbe", "xcode.archives", "archivebox", "development", "fixed", "revisar"},
    {"FixedPathProbe", "xcode.deviceSupport", "iphone", "development", "fixed", "revisar"},
    {"FixedPathProbe", "downloads.stale", "arrow.down.circle", "downloads", "fixed", "revisar"},
    {"FixedPathProbe", "downloads.unopened", "arrow.down.circle", "downloads", "fixed", "revisar"},
    {"FixedPathProbe", "logs.stale", "doc.text", "system", "fixed", "seguro"},
    {"FixedPathProbe", "trash", "trash", "system", "fixed", "revisar"},
    {"SimulatorProbe", "xcode.simulators.unavailable", "iphone.slash", "development", "simulator", "seguro"},
    {"SimulatorProbe", "xcode.simulators.all", "iphone", "development", "simulator", "revisar"},
    {"ProjectArtifactProbe", "project.nodeModules", "shippingbox", "development", "project", "revisar"},
    {"ProjectArtifactProbe", "project.pods", "shippingbox", "development", "project", "revisar"},
    {"ProjectArtifactProbe", "project.cargoTarget", "shippingbox", "development", "project", "revisar"},
    {"ProjectArtifactProbe", "project.gradleBuild", "shippingbox", "development", "project", "revisar"},
    {"ProjectArtifactProbe", "project.next", "shippingbox", "development", "project", "revisar"},
    {"ProjectArtifactProbe", "project.nodeDist", "shippingbox", "development", "project", "revisar"},
    {"ProjectArtifactProbe", "project.nodeOut", "shippingbox", "development", "project", "revisar"},
    {"ProjectArtifactProbe", "project.nodeBuild", "shippingbox", "development", "project", "revisar"},
    {"ShallowScanProbe", "discover.caches", "questionmark.folder.fill", "caches", "discover", "revisar"},
    {"ShallowScanProbe", "discover.appSupport", "app.dashed", "apps", "discover", "revisar"},
    {"InstallerProbe", "installers.forgotten", "opticaldiscdrive", "installers", "installer", "revisar"},
    {"UnusedAppsProbe", "apps.unused", "app.badge.minus", "apps", "uninstaller", "revisar"},
    {"SwiftPMCacheProbe", "cache.swiftpm", "swift", "caches", "cache", "seguro"},
    {"HomebrewCacheProbe", "cache.homebrew", "mug", "caches", "cache", "seguro"},
    {"IOSBackupProbe", "backup.ios", "iphone.and.arrow.forward", "apps", "fixed", "revisar"},
    {"DockerImagesProbe", "docker.images", "shippingbox.fill", "development", "docker", "revisar"},
    {"DockerVolumesProbe", "docker.volumes", "externaldrive", "development", "docker", "revisar"},
    {"DockerBuildCacheProbe", "docker.buildcache", "hammer.fill", "development", "docker", "revisar"},
    {"MavenCacheProbe", "cache.maven", "shippingbox", "caches", "cache", "seguro"},
    {"JetBrainsCacheProbe", "cache.jetbrains", "laptopcomputer", "caches", "cache", "seguro"},
    {"XcodePreviewsProbe", "xcode.previews", "eye", "development", "xcode", "seguro"},
    {"SimulatorRuntimeProbe", "xcode.simulator.runtime", "iphone.circle", "development", "simulator", "revisar"},
};

// An id not in the six sections returns a default CleanupSection, so a mistyped row fails the
// section comparison.
CleanupSection sectionNamed(const std::string& id)
{
    for (const CleanupSection& section :
         {CleanupSection::system(), CleanupSection::apps(), CleanupSection::caches(), CleanupSection::development(),
          CleanupSection::downloads(), CleanupSection::installers()}) {
        if (section.id.toStdString() == id) return section;
    }
    return {};
}

}  // namespace

TEST(ProbeRegistry, HoldsTheProbesInScanOrder)
{
    const auto probes = ProbeRegistry::allProbes();
    // The registry must hold exactly as many probes as the table has rows; otherwise the loop
    // below would index past one of them.
    ASSERT_EQ(probes.size(), std::size(rows));
    for (std::size_t index = 0; index < probes.size(); ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(std::to_string(index) + " " + row.id);
        const GroupMetadata metadata = probes[index]->metadata();
        EXPECT_EQ(typeOf(*probes[index]), row.type);
        EXPECT_EQ(metadata.id.toStdString(), row.id);
        EXPECT_EQ(metadata.icon.toStdString(), row.icon);
        EXPECT_EQ(metadata.section, sectionNamed(row.section));
        EXPECT_EQ(metadata.providerID.rawValue.toStdString(), row.provider);
        EXPECT_EQ(safetyRawValue(metadata.baselineSafety).toStdString(), row.safety);
        // Registry metadata carries no subtitle; the subtitle is filled in only by a probe's
        // result, as with itemCountSubtitle in the installer tests.
        EXPECT_TRUE(metadata.subtitle.isEmpty());
        // Only derived data is always relevant.
        EXPECT_EQ(metadata.relevancePolicy == RelevancePolicy::alwaysRelevant,
                  std::string(row.id) == "xcode.derivedData");
    }
}

TEST(ProbeRegistry, FixedPathRowsAreTheCatalogInItsOrder)
{
    const auto probes = ProbeRegistry::allProbes();
    const auto catalog = FixedPathProbe::catalog();
    // The registry must begin with the whole catalog: each of the first 20 probes must be a
    // FixedPathProbe with the same metadata and relative paths as the catalog entry at that
    // position.
    ASSERT_EQ(catalog.size(), 20u);
    for (std::size_t index = 0; index < catalog.size(); ++index) {
        const auto* probe = dynamic_cast<const FixedPathProbe*>(probes[index].get());
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->metadata(), catalog[index].metadata());
        EXPECT_EQ(probe->relativePaths(), catalog[index].relativePaths());
    }
}

TEST(ProbeRegistry, ConfiguresEachProbeAsItsRowSays)
{
    const auto probes = ProbeRegistry::allProbes();
    // The typed null pointer only picks the target type through decltype. The failure message
    // shows the index of a probe of the wrong type.
    const auto as = [&](std::size_t index, auto* type) {
        const auto* probe = dynamic_cast<decltype(type)>(probes.at(index).get());
        EXPECT_NE(probe, nullptr) << index;
        return probe;
    };

    // Index 20 shows only unavailable simulators; index 21 shows all of them.
    EXPECT_TRUE(as(20, (const SimulatorProbe*)nullptr)->onlyUnavailable());
    EXPECT_FALSE(as(21, (const SimulatorProbe*)nullptr)->onlyUnavailable());

    struct Project {
        std::size_t index;
        const char* folderName;
        std::optional<QString> sibling;
        QStringList excluded;
    };
    // "build" appears twice. Index 25 requires build.gradle, while index 29 requires package.json
    // and lists both Gradle build files as excluded siblings.
    const Project projects[] = {
        {22, "node_modules", std::nullopt, {}}, {23, "Pods", std::nullopt, {}},
        {24, "target", "Cargo.toml", {}},       {25, "build", "build.gradle", {}},
        {26, ".next", "package.json", {}},      {27, "dist", "package.json", {}},
        {28, "out", "package.json", {}},        {29, "build", "package.json", {"build.gradle", "build.gradle.kts"}},
    };
    const ProjectArtifactProbe* first = as(22, (const ProjectArtifactProbe*)nullptr);
    for (const Project& p : projects) {
        SCOPED_TRACE(p.index);
        const ProjectArtifactProbe* probe = as(p.index, (const ProjectArtifactProbe*)nullptr);
        EXPECT_EQ(probe->folderName().toStdString(), p.folderName);
        EXPECT_EQ(probe->requireSiblingFile(), p.sibling);
        EXPECT_EQ(probe->excludeSiblingFiles(), p.excluded);
        // One file search per list: one walk of the home folder per scan.
        ASSERT_NE(probe->search(), nullptr);
        // The probes are compared by pointer, so all eight must hold the same search object as
        // index 22.
        EXPECT_EQ(probe->search(), first->search());
    }

    const ShallowScanProbe* caches = as(30, (const ShallowScanProbe*)nullptr);
    EXPECT_EQ(caches->relativeRoot().toStdString(), "Library/Caches");
    // 10'485'760 is 10 × 1024 × 1024 bytes, the same minimum for both shallow scans. Only the
    // Application Support scan is limited to uninstalled apps.
    EXPECT_EQ(caches->minBytes(), 10'485'760);
    EXPECT_FALSE(caches->onlyUninstalled());
    const ShallowScanProbe* appSupport = as(31, (const ShallowScanProbe*)nullptr);
    EXPECT_EQ(appSupport->relativeRoot().toStdString(), "Library/Application Support");
    EXPECT_EQ(appSupport->minBytes(), 10'485'760);
    EXPECT_TRUE(appSupport->onlyUninstalled());

    const UnusedAppsProbe* unused = as(33, (const UnusedAppsProbe*)nullptr);
    EXPECT_EQ(unused->olderThanDays(), 90);
    // The unused-apps probe at index 33 must hold an UninstallerSpotlightQuery.
    EXPECT_NE(dynamic_cast<const UninstallerSpotlightQuery*>(unused->query().get()), nullptr);
}

TEST(ProbeRegistry, EveryCallBuildsANewEqualList)
{
    const auto first = ProbeRegistry::allProbes();
    const auto second = ProbeRegistry::allProbes();
    ASSERT_EQ(first.size(), second.size());
    std::set<QString> ids;
    for (std::size_t index = 0; index < first.size(); ++index) {
        EXPECT_EQ(first[index]->metadata(), second[index]->metadata());
        // Equal metadata but distinct probe pointers: each call builds new probes.
        EXPECT_NE(first[index], second[index]);
        ids.insert(first[index]->metadata().id);
    }
    // The set of ids must be as large as the list, so no id is repeated.
    EXPECT_EQ(ids.size(), first.size());
    const auto* a = dynamic_cast<const UnusedAppsProbe*>(first[33].get());
    const auto* b = dynamic_cast<const UnusedAppsProbe*>(second[33].get());
    // Each list also gets its own query object; none is shared between calls.
    EXPECT_NE(a->query(), b->query());
}

TEST(ProbeRegistry, GroupMetadataByIDHoldsEveryProbeAndThePooledGroup)
{
    const auto& table = ProbeRegistry::groupMetadataByID();
    // 45 is the 44 probe ids plus the single pooled "project.artifacts" entry.
    EXPECT_EQ(table.size(), 45u);
    for (const auto& probe : ProbeRegistry::allProbes()) {
        const auto found = table.find(probe->metadata().id);
        ASSERT_NE(found, table.end());
        EXPECT_EQ(found->second, probe->metadata());
    }
    const auto pooled = table.find(QStringLiteral("project.artifacts"));
    ASSERT_NE(pooled, table.end());
    EXPECT_EQ(pooled->second, ProbeRegistry::projectArtifactsMetadata());
    // The fields are id, icon, section, provider, relevance policy, subtitle (empty) and safety.
    const GroupMetadata expected{QStringLiteral("project.artifacts"),
                                 QStringLiteral("shippingbox"),
                                 CleanupSection::development(),
                                 CleanupProviderID{QStringLiteral("project")},
                                 RelevancePolicy::standard,
                                 QString(),
                                 Safety::revisar};
    EXPECT_EQ(pooled->second, expected);
    // "discover" is only a provider id and must not appear as a group id.
    EXPECT_EQ(table.count(QStringLiteral("discover")), 0u);
    // The same address on a second call shows that one stored table is returned each time, unlike
    // allProbes(), which builds new objects.
    EXPECT_EQ(&ProbeRegistry::groupMetadataByID(), &table);
}
