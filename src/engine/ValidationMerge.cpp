/*
 * Rebuilds the group list after a partial scan. Cached groups survive only when their probe did
 * not run and the registry still knows their id. Fresh groups are appended after them. The whole
 * list then goes through project-artifact pooling, empty groups are dropped, and the rest are
 * sorted by total. Totals and ordering both use GroupConsolidation's groupSize, so the order
 * matches the summed figure.
 */
#include "engine/ValidationMerge.h"

#include "engine/GroupConsolidation.h"
#include "probes/ProbeRegistry.h"

#include <algorithm>

namespace vessa::ValidationMerge {

namespace {

// Gives false for an empty ranIDs, and also when only non-project probes ran; in both cases the
// cached pooled group is kept.
bool anyProjectProbeRan(const QSet<QString>& ranIDs)
{
    const QSet<QString>& projectIDs = GroupConsolidation::projectArtifactGroupIDs();
    return std::any_of(ranIDs.cbegin(), ranIDs.cend(), [&](const QString& id) { return projectIDs.contains(id); });
}

}  // namespace

std::vector<CleanupGroup> mergeRescannedGroups(const std::vector<CleanupGroup>& cached,
                                               const std::vector<CleanupGroup>& fresh, const QSet<QString>& ranIDs)
{
    const auto& known = ProbeRegistry::groupMetadataByID();
    // The pooled group is filled by the project probes: once any of them ran, its cached items
    // are stale (a folder removed outside the application would otherwise stay listed).
    const bool projectRescanned = anyProjectProbeRan(ranIDs);

    std::vector<CleanupGroup> merged;
    for (const CleanupGroup& group : cached) {
        // A probe that ran supplies its group in fresh, so the cached copy would be a duplicate.
        // An id absent from the registry has no probe left to refresh it.
        if (ranIDs.contains(group.id) || !known.contains(group.id)) continue;
        if (projectRescanned && group.id == GroupConsolidation::projectArtifactsMetadata().id) continue;
        merged.push_back(group);
    }
    merged.insert(merged.end(), fresh.begin(), fresh.end());
    merged = GroupConsolidation::consolidateProjectArtifacts(std::move(merged));
    std::erase_if(merged, [](const CleanupGroup& group) { return group.items.empty(); });
    // stable_sort with a strict greater-than keeps groups of equal total in merge order, so cached
    // groups stay ahead of fresh ones.
    std::stable_sort(merged.begin(), merged.end(), compareGroupsBySize);
    return merged;
}

qint64 totalGroupBytes(const std::vector<CleanupGroup>& groups)
{
    qint64 total = 0;
    for (const CleanupGroup& group : groups)
        total = GroupConsolidation::addSizes(total, GroupConsolidation::groupSize(group));
    return total;
}

bool compareGroupsBySize(const CleanupGroup& a, const CleanupGroup& b)
{
    return GroupConsolidation::groupSize(a) > GroupConsolidation::groupSize(b);
}

}  // namespace vessa::ValidationMerge
