/*
 * Tests the parts of an incremental rescan: per-probe fingerprints that decide which probes run
 * again, the merge of fresh groups into cached ones, byte totals and size ordering, and the pooled
 * project group. Probes here are stubs that carry only an id and return empty results. Groups take
 * the registry's metadata when their id is known, so the merge sees the same titles and safety
 * that real probes give.
 */
#include "engine/GroupConsolidation.h"
#include "engine/ProbeFingerprinting.h"
#include "engine/ValidationMerge.h"
#include "probes/ProbeRegistry.h"

#include <gtest/gtest.h>

#include <string>

using namespace vessa;

namespace {

// A probe that has an id and nothing else, enough for code that reads metadata().id.
class NamedProbe final : public ScanProbe {
public:
    explicit NamedProbe(const char* id) { metadata_.id = QString::fromLatin1(id); }
    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext&) const override { return ProbeResult::empty(); }

private:
    GroupMetadata metadata_;
};

std::vector<std::shared_ptr<const ScanProbe>> probesNamed(std::initializer_list<const char*> ids)
{
    std::vector<std::shared_ptr<const ScanProbe>> probes;
    for (const char* id : ids) probes.push_back(std::make_shared<NamedProbe>(id));
    return probes;
}

// Maps each path to a modification time given in seconds since the epoch, in UTC.
ProbeFingerprint fingerprint(std::initializer_list<std::pair<const char*, qint64>> entries)
{
    ProbeFingerprint result;
    for (const auto& [path, seconds] : entries) {
        result.pathMtimes[QString::fromLatin1(path)] = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    return result;
}

ScannableItem item(const QString& path, qint64 size)
{
    ScannableItem result;
    result.id = result.url = path;
    result.name = path.section('/', -1);
    result.size = size;
    result.isDirectory = true;
    result.enrichmentKey = EnrichmentKey{"url:" + path};
    return result;
}

// A group as its probe builds it, from the registry's metadata (or a made-up id).
CleanupGroup group(const char* id, std::vector<ScannableItem> items)
{
    const auto& table = ProbeRegistry::groupMetadataByID();
    const auto found = table.find(QString::fromLatin1(id));
    GroupMetadata metadata;
    metadata.id = QString::fromLatin1(id);
    // A known id takes the registry's whole metadata; an unknown id keeps only the id set above.
    if (found != table.end()) metadata = found->second;
    return makeGroup(metadata, std::move(items));
}

// Renders each group as "id: url=size …" in list order, so comparisons check both content and
// ordering.
std::vector<std::string> summary(const std::vector<CleanupGroup>& groups)
{
    std::vector<std::string> lines;
    for (const CleanupGroup& g : groups) {
        std::string line = g.id.toStdString() + ":";
        for (const ScannableItem& i : g.items) line += " " + i.url.toStdString() + "=" + std::to_string(i.size);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// No probes give no fingerprints. Three probes with two distinct ids give two entries, and each
// freshly built fingerprint has no paths.
TEST(ProbeFingerprinting, CurrentFingerprintsAreEmptyOnePerId)
{
    EXPECT_TRUE(ProbeFingerprinting::currentFingerprints({}, "/home/u").empty());
    const auto fingerprints =
        ProbeFingerprinting::currentFingerprints(probesNamed({"cache.npm", "trash", "cache.npm"}), "/home/u");
    ASSERT_EQ(fingerprints.size(), 2u);
    for (const auto& [id, print] : fingerprints) EXPECT_TRUE(print.pathMtimes.empty()) << id.toStdString();
}

// A probe is skipped only when its cached and current fingerprints are equal and name at least one
// path. Equal empty fingerprints, a missing cached entry, a changed time or a missing current
// entry all force a rescan.
TEST(ProbeFingerprinting, OnlyAnUnchangedFingerprintThatNamesPathsSkipsAProbe)
{
    using Map = ProbeFingerprinting::FingerprintMap;
    const ProbeFingerprint named = fingerprint({{"/home/u/.npm", 100}});
    struct Case {
        const char* label;
        Map cached;
        Map current;
        bool rescan;
    };
    const Case cases[] = {
        {"both empty and equal", {{"p", {}}}, {{"p", {}}}, true},
        {"named and unchanged", {{"p", named}}, {{"p", named}}, false},
        {"named, nothing cached", {}, {{"p", named}}, true},
        {"named and changed", {{"p", fingerprint({{"/home/u/.npm", 200}})}}, {{"p", named}}, true},
        {"no current entry", {{"p", named}}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QSet<QString> ids = ProbeFingerprinting::probeIDsNeedingRescan(c.cached, c.current, probesNamed({"p"}));
        EXPECT_EQ(ids.contains("p"), c.rescan);
    }
    // With no probes there is nothing to rescan.
    EXPECT_TRUE(ProbeFingerprinting::probeIDsNeedingRescan({}, {}, {}).isEmpty());

    // With the fingerprints as they are built, an incremental scan runs every probe.
    const auto probes = ProbeRegistry::allProbes();
    const auto current = ProbeFingerprinting::currentFingerprints(probes, "/home/u");
    // Fingerprints built by currentFingerprints are empty, so under the rule above every registry
    // probe is selected even when nothing changed.
    EXPECT_EQ(ProbeFingerprinting::probeIDsNeedingRescan(current, current, probes).size(), 44);
}

// Cases: a probe that ran has its cached group replaced by its fresh group, or dropped if it found
// nothing. Groups of probes that did not run are kept. The result is ordered by total size,
// largest first, with cached before fresh on ties. Empty groups and cached groups whose id is not
// in the registry are dropped. Overlapping items across groups are left in place.
TEST(ValidationMerge, KeepsCachedGroupsOfProbesThatDidNotRun)
{
    struct Case {
        const char* label;
        std::vector<CleanupGroup> cached;
        std::vector<CleanupGroup> fresh;
        QSet<QString> ran;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"ran and found nothing",
         {group("cache.npm", {item("/h/.npm", 50)}), group("trash", {item("/h/.Trash/a", 10)})},
         {},
         {"cache.npm"},
         {"trash: /h/.Trash/a=10"}},
        {"did not run, even without a fresh group of its id",
         {group("cache.yarn", {item("/h/yarn", 20)})},
         {group("cache.npm", {item("/h/.npm", 50)})},
         {"cache.npm"},
         {"cache.npm: /h/.npm=50", "cache.yarn: /h/yarn=20"}},
        {"fresh group replaces the cached one",
         {group("cache.npm", {item("/h/.npm", 50)})},
         {group("cache.npm", {item("/h/.npm", 70)})},
         {"cache.npm"},
         {"cache.npm: /h/.npm=70"}},
        {"nothing ran: every cached group stays",
         {group("trash", {item("/h/.Trash/a", 10)}), group("cache.npm", {item("/h/.npm", 50)})},
         {},
         {},
         {"cache.npm: /h/.npm=50", "trash: /h/.Trash/a=10"}},
        {"equal totals: cached before fresh",
         {group("trash", {item("/h/.Trash/a", 10)})},
         {group("logs.stale", {item("/h/Library/Logs/x", 10)})},
         {"logs.stale"},
         {"trash: /h/.Trash/a=10", "logs.stale: /h/Library/Logs/x=10"}},
        {"empty groups go", {group("trash", {})}, {group("cache.npm", {})}, {"cache.npm"}, {}},
        {"a cached group no probe fills any more goes",
         {group("cache.retired", {item("/h/old", 500)}), group("trash", {item("/h/.Trash/a", 10)})},
         {},
         {"cache.npm"},
         {"trash: /h/.Trash/a=10"}},
        {"covered discover items are not pruned here",
         {group("discover.caches", {item("/h/Library/Caches/Homebrew", 30)})},
         {group("cache.homebrew", {item("/h/Library/Caches/Homebrew", 30)})},
         {"cache.homebrew"},
         {"discover.caches: /h/Library/Caches/Homebrew=30", "cache.homebrew: /h/Library/Caches/Homebrew=30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(summary(ValidationMerge::mergeRescannedGroups(c.cached, c.fresh, c.ran)), c.expected);
    }
}

// The cached pool project.artifacts is rebuilt from the fresh project groups when project probes
// ran, keeping the pool's title and a baselineSafety of revisar. When none ran, the cached pool
// stays, with items reordered larger first: 400 before 100.
TEST(ValidationMerge, PooledProjectGroupIsReplacedWhenProjectProbesRan)
{
    const CleanupGroup cachedPool =
        group("project.artifacts", {item("/h/a/node_modules", 100), item("/h/gone/node_modules", 400)});
    const std::vector<CleanupGroup> cached{cachedPool, group("trash", {item("/h/.Trash/a", 10)})};

    // The project probes ran: the removed folder leaves the list, the fresh sizes count.
    const auto rescanned = ValidationMerge::mergeRescannedGroups(
        cached,
        {group("project.nodeModules", {item("/h/a/node_modules", 300)}), group("project.pods", {item("/h/b/Pods", 5)})},
        {"project.nodeModules", "project.pods", "trash"});
    EXPECT_EQ(summary(rescanned), (std::vector<std::string>{"project.artifacts: /h/a/node_modules=300 /h/b/Pods=5"}));
    EXPECT_EQ(rescanned.front().title, cachedPool.title);
    EXPECT_EQ(rescanned.front().baselineSafety, Safety::revisar);

    // No project probe ran: the cached pool stays, pooled again with nothing new.
    const auto kept = ValidationMerge::mergeRescannedGroups(cached, {}, {"trash"});
    EXPECT_EQ(summary(kept),
              (std::vector<std::string>{"project.artifacts: /h/gone/node_modules=400 /h/a/node_modules=100"}));
}

// Totals add every item, 10+5+7=22. compareGroupsBySize holds when the first group is larger (15
// against 7) and never for equal sizes, so it is a strict ordering.
TEST(ValidationMerge, TotalsSumEveryItem)
{
    EXPECT_EQ(ValidationMerge::totalGroupBytes({}), 0);
    EXPECT_EQ(ValidationMerge::totalGroupBytes({group("trash", {}), group("cache.npm", {})}), 0);
    const std::vector<CleanupGroup> groups{group("trash", {item("/a", 10), item("/b", 5)}),
                                           group("cache.npm", {item("/c", 7)})};
    EXPECT_EQ(ValidationMerge::totalGroupBytes(groups), 22);
    EXPECT_TRUE(ValidationMerge::compareGroupsBySize(groups[0], groups[1]));
    EXPECT_FALSE(ValidationMerge::compareGroupsBySize(groups[1], groups[0]));
    EXPECT_FALSE(ValidationMerge::compareGroupsBySize(groups[0], groups[0]));
}

// The registry and consolidation must agree on the pooled group's metadata and on which ids, those
// of probes with providerID "project", are pooled into it.
TEST(ProbeRegistryMetadata, PooledProjectGroupIsTheOneConsolidationBuilds)
{
    EXPECT_EQ(ProbeRegistry::projectArtifactsMetadata(), GroupConsolidation::projectArtifactsMetadata());
    QSet<QString> projectIDs;
    for (const auto& probe : ProbeRegistry::allProbes()) {
        if (probe->metadata().providerID.rawValue == "project") projectIDs.insert(probe->metadata().id);
    }
    EXPECT_EQ(projectIDs, GroupConsolidation::projectArtifactGroupIDs());
}
