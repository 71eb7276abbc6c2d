/*
 * Assembles every probe the scan runs and the metadata each group shows. allProbes() puts the
 * fixed-path catalog first and then the specialised probes, each given metadata built by row().
 * One Spotlight search object is shared by all project probes and the unused-apps query.
 * groupMetadataByID() builds its id table once from allProbes() plus the project-artifacts group,
 * so the probes it creates serve only to read their metadata.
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
#include "probes/SpotlightSearch.h"
#include "probes/SwiftPMCacheProbe.h"
#include "probes/UninstallerSpotlightQuery.h"
#include "probes/UnusedAppsProbe.h"
#include "probes/XcodePreviewsProbe.h"

namespace vessa::ProbeRegistry {

namespace {

// 10 × 1024 × 1024, passed to both shallow scans of Library folders.
constexpr qint64 tenMebibytes = 10'485'760;
// Passed to the unused-apps probe alongside its query.
constexpr qint64 unusedForDays = 90;

// Fills the fields in declaration order, with standard relevance and an empty string in the sixth
// place; id, icon and provider are read as Latin-1.
GroupMetadata row(const char* id, const char* icon, CleanupSection section, const char* provider, Safety safety)
{
    return GroupMetadata{QString::fromLatin1(id),
                         QString::fromLatin1(icon),
                         std::move(section),
                         CleanupProviderID{QString::fromLatin1(provider)},
                         RelevancePolicy::standard,
                         QString(),
                         safety};
}

template <typename Probe, typename... Arguments>
std::shared_ptr<const ScanProbe> make(Arguments&&... arguments)
{
    // Each probe is built const and handed out through its ScanProbe base.
    return std::make_shared<const Probe>(std::forward<Arguments>(arguments)...);
}

}  // namespace

// Every call constructs new probe objects.
std::vector<std::shared_ptr<const ScanProbe>> allProbes()
{
    using S = CleanupSection;
    constexpr Safety seguro = Safety::seguro;
    constexpr Safety revisar = Safety::revisar;

    std::vector<std::shared_ptr<const ScanProbe>> probes;
    // The catalog is a fresh vector, so each probe is moved into its shared pointer rather than
    // copied.
    for (FixedPathProbe& probe : FixedPathProbe::catalog()) probes.push_back(make<FixedPathProbe>(std::move(probe)));

    // Nothing inside a node_modules folder is ever offered by the project probes, so the index
    // need not walk into one.
    const std::shared_ptr<const SpotlightSearch> search =
        SpotlightSearch::makeDefault({QStringLiteral("node_modules")});
    // All project probes share the shippingbox icon, development section, "project" provider,
    // revisar and the one search; only the id, folder name, sibling and excluded names differ.
    const auto project = [&](const char* id, const char* folderName, std::optional<QString> sibling,
                             QStringList excluded = {}) {
        return make<ProjectArtifactProbe>(row(id, "shippingbox", S::development(), "project", revisar),
                                          QString::fromLatin1(folderName), std::move(sibling), std::move(excluded),
                                          search);
    };

    probes.push_back(make<SimulatorProbe>(
        row("xcode.simulators.unavailable", "iphone.slash", S::development(), "simulator", seguro), true));
    probes.push_back(
        make<SimulatorProbe>(row("xcode.simulators.all", "iphone", S::development(), "simulator", revisar), false));
    probes.push_back(project("project.nodeModules", "node_modules", std::nullopt));
    probes.push_back(project("project.pods", "Pods", std::nullopt));
    probes.push_back(project("project.cargoTarget", "target", QStringLiteral("Cargo.toml")));
    // Two probes look for "build": this one with a build.gradle sibling, and the later node one
    // with package.json, which also passes both Gradle file names as excluded.
    probes.push_back(project("project.gradleBuild", "build", QStringLiteral("build.gradle")));
    probes.push_back(project("project.next", ".next", QStringLiteral("package.json")));
    probes.push_back(project("project.nodeDist", "dist", QStringLiteral("package.json")));
    probes.push_back(project("project.nodeOut", "out", QStringLiteral("package.json")));
    probes.push_back(project("project.nodeBuild", "build", QStringLiteral("package.json"),
                             {QStringLiteral("build.gradle"), QStringLiteral("build.gradle.kts")}));
    probes.push_back(
        make<ShallowScanProbe>(row("discover.caches", "questionmark.folder.fill", S::caches(), "discover", revisar),
                               QStringLiteral("Library/Caches"), tenMebibytes, false));
    probes.push_back(make<ShallowScanProbe>(row("discover.appSupport", "app.dashed", S::apps(), "discover", revisar),
                                            QStringLiteral("Library/Application Support"), tenMebibytes, true));
    probes.push_back(
        make<InstallerProbe>(row("installers.forgotten", "opticaldiscdrive", S::installers(), "installer", revisar)));
    // The uninstaller query wraps the same search the project probes use.
    probes.push_back(make<UnusedAppsProbe>(
        row("apps.unused", "app.badge.minus", S::apps(), "uninstaller", revisar),
        std::make_shared<const UninstallerSpotlightQuery>(search),
        unusedForDays));
    probes.push_back(make<SwiftPMCacheProbe>(row("cache.swiftpm", "swift", S::caches(), "cache", seguro)));
    // Default runner and tool paths, so brew is looked up through the system runner.
    probes.push_back(make<HomebrewCacheProbe>(row("cache.homebrew", "mug", S::caches(), "cache", seguro)));
    // Uses the "fixed" provider, the one the non-cache fixed-path rows get.
    probes.push_back(make<IOSBackupProbe>(row("backup.ios", "iphone.and.arrow.forward", S::apps(), "fixed", revisar)));
    probes.push_back(
        make<DockerImagesProbe>(row("docker.images", "shippingbox.fill", S::development(), "docker", revisar)));
    probes.push_back(
        make<DockerVolumesProbe>(row("docker.volumes", "externaldrive", S::development(), "docker", revisar)));
    probes.push_back(
        make<DockerBuildCacheProbe>(row("docker.buildcache", "hammer.fill", S::development(), "docker", revisar)));
    probes.push_back(make<MavenCacheProbe>(row("cache.maven", "shippingbox", S::caches(), "cache", seguro)));
    probes.push_back(make<JetBrainsCacheProbe>(row("cache.jetbrains", "laptopcomputer", S::caches(), "cache", seguro)));
    probes.push_back(make<XcodePreviewsProbe>(row("xcode.previews", "eye", S::development(), "xcode", seguro)));
    probes.push_back(make<SimulatorRuntimeProbe>(
        row("xcode.simulator.runtime", "iphone.circle", S::development(), "simulator", revisar)));
    return probes;
}

const GroupMetadata& projectArtifactsMetadata()
{
    // Built on first call and kept; it is not among the groups of allProbes() but joins the id
    // table.
    static const GroupMetadata metadata =
        row("project.artifacts", "shippingbox", CleanupSection::development(), "project", Safety::revisar);
    return metadata;
}

const std::map<QString, GroupMetadata>& groupMetadataByID()
{
    // Initialised once, on first use, under the language's rule for function-local statics, so
    // concurrent first calls see one table.
    static const std::map<QString, GroupMetadata> table = [] {
        std::map<QString, GroupMetadata> byID;
        for (const auto& probe : allProbes()) {
            const GroupMetadata metadata = probe->metadata();
            // insert_or_assign keeps the last probe seen for a repeated id.
            byID.insert_or_assign(metadata.id, metadata);
        }
        // Inserted after the probes, so it would replace a probe group sharing its id.
        byID.insert_or_assign(projectArtifactsMetadata().id, projectArtifactsMetadata());
        return byID;
    }();
    return table;
}

}  // namespace vessa::ProbeRegistry
