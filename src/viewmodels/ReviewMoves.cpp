/*
 * Applies the review pass's moves to copies of the group list. applyPatches takes the patches in
 * order; for each promote or reclassify it checks for overlap, works out the safety before the
 * move, carries over hard-linked files, strips the item's path from every group and inserts it
 * into the target group. Paths are compared only after Paths::standardize, so two spellings of one
 * place count as the same path. Safeties decided earlier in the same review are looked up before
 * the store, so a later patch sees what an earlier one set. The candidate helpers filter pending
 * review candidates and merge them by URL.
 */
#include "viewmodels/ReviewMoves.h"

#include "engine/GroupConsolidation.h"
#include "engine/ValidationMerge.h"
#include "model/Paths.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace vessa::ReviewMoves {

std::vector<ScanReviewCandidate> uncoveredCandidates(const std::vector<ScanReviewCandidate>& candidates,
                                                     const std::vector<CleanupGroup>& groups)
{
    // Built once, so that each candidate is checked against one path set instead of walking every
    // group again.
    const GroupConsolidation::PathSet covered = GroupConsolidation::dedicatedGroupPaths(groups);
    std::vector<ScanReviewCandidate> result;
    for (const ScanReviewCandidate& candidate : candidates) {
        if (!GroupConsolidation::isPathCovered(candidate.url, covered)) result.push_back(candidate);
    }
    return result;
}

void mergeCandidates(std::vector<ScanReviewCandidate>& pending, const std::vector<ScanReviewCandidate>& fresh)
{
    // Maps each pending URL to its position, so a fresh candidate with the same URL replaces the
    // old one in place and the pending order is kept. Example: pending [a, b] and fresh [b', c]
    // give [a, b', c]. A URL repeated within fresh is indexed on its first sight, so its later
    // copy overwrites the earlier one.
    QHash<FileUrl, std::size_t> indexByURL;
    for (std::size_t index = 0; index < pending.size(); ++index) indexByURL.insert(pending[index].url, index);
    for (const ScanReviewCandidate& candidate : fresh) {
        if (auto same = indexByURL.constFind(candidate.url); same != indexByURL.constEnd()) {
            pending[same.value()] = candidate;
        } else {
            indexByURL.insert(candidate.url, pending.size());
            pending.push_back(candidate);
        }
    }
}

bool overlapsOtherListedItem(const std::vector<CleanupGroup>& groups, const FileUrl& url)
{
    const QString path = Paths::standardize(url);
    for (const CleanupGroup& group : groups) {
        for (const ScannableItem& item : group.items) {
            const QString other = Paths::standardize(item.url);
            // Items at the very same path are not an overlap: they are the copies the move itself
            // replaces.
            if (other == path) continue;
            // Checked in both directions, so a listed folder holding the path and a listed file
            // lying inside it both count.
            if (Paths::isStrictlyInside(other, path) || Paths::isStrictlyInside(path, other)) return true;
        }
    }
    return false;
}

Safety safetyBeforeMove(const std::vector<CleanupGroup>& groups, const ScannableItem& item, const StoredSafety& stored)
{
    const QString path = Paths::standardize(item.url);
    std::optional<Safety> listed;
    for (const CleanupGroup& group : groups) {
        for (const ScannableItem& other : group.items) {
            // Every listed copy at the path adds to the result, and the highest safety wins.
            // Example: one copy stored as one safety and another falling back to its group's
            // baseline yield whichever of the two is higher.
            if (Paths::standardize(other.url) != path) continue;
            const Safety resolved = stored(other.enrichmentKey).value_or(group.baselineSafety);
            listed = listed ? maxSafety(*listed, resolved) : resolved;
        }
    }
    // The item's own stored entry can only raise the listed figure: with no entry it falls back to
    // listed, so the maximum is unchanged.
    if (listed) return maxSafety(*listed, stored(item.enrichmentKey).value_or(*listed));
    return stored(item.enrichmentKey).value_or(Safety::revisar);
}

LinkedFiles linkedFilesAtPath(const std::vector<CleanupGroup>& groups, const FileUrl& url)
{
    const QString path = Paths::standardize(url);
    for (const CleanupGroup& group : groups) {
        for (const ScannableItem& item : group.items) {
            // The first item at the path that has linked files wins; copies with an empty list are
            // passed over.
            if (!item.linkedFiles.isEmpty() && Paths::standardize(item.url) == path) return item.linkedFiles;
        }
    }
    return {};
}

std::vector<CleanupGroup> removeItemsAtPath(const std::vector<CleanupGroup>& groups, const FileUrl& url)
{
    const QString target = Paths::standardize(url);
    std::vector<CleanupGroup> result;
    result.reserve(groups.size());
    for (const CleanupGroup& group : groups) {
        std::vector<ScannableItem> kept;
        for (const ScannableItem& item : group.items) {
            if (Paths::standardize(item.url) != target) kept.push_back(item);
        }
        // An unchanged item count means nothing was removed, so the group is kept as it was; a
        // group that lost all its items is dropped.
        if (kept.size() == group.items.size()) {
            result.push_back(group);
        } else if (!kept.empty()) {
            result.push_back(group.replacingItems(std::move(kept)));
        }
    }
    return result;
}

std::vector<CleanupGroup> insertReviewedItem(std::vector<CleanupGroup> groups, const GroupMetadata& target,
                                             const ScannableItem& item,
                                             const std::function<QString(const QString&)>& titleOf,
                                             const std::function<QString(const QString&)>& reasonOf)
{
    // Groups are matched by id; the duplicate check that follows compares item ids, not paths.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const CleanupGroup& g) { return g.id == target.id; });
    if (group != groups.end()) {
        const bool listed = std::any_of(group->items.begin(), group->items.end(),
                                        [&](const ScannableItem& other) { return other.id == item.id; });
        // Returned as it stands, without re-sorting, since nothing changed.
        if (listed) return groups;
        group->items.push_back(item);
        GroupConsolidation::sortItemsBySize(group->items);
        // The subtitle and reason are taken afresh from the target, while the baseline below is
        // only ever raised.
        group->subtitle = target.subtitle;
        // A reviewed item may lower no group's rating: what was "revisar" stays at least that.
        group->baselineSafety = maxSafety(group->baselineSafety, target.baselineSafety);
        group->baselineReason = reasonOf(target.id);
    } else {
        CleanupGroup created;
        created.id = target.id;
        created.title = titleOf(target.id);
        created.icon = target.icon;
        created.section = target.section;
        created.providerID = target.providerID;
        created.relevancePolicy = target.relevancePolicy;
        created.subtitle = target.subtitle;
        created.items = {item};
        created.baselineSafety = target.baselineSafety;
        created.baselineReason = reasonOf(target.id);
        groups.push_back(std::move(created));
    }
    // Stable, so groups of equal size keep their relative order; a newly created group starts at
    // the end before sorting.
    std::stable_sort(groups.begin(), groups.end(), ValidationMerge::compareGroupsBySize);
    return groups;
}

Applied applyPatches(const std::vector<CleanupGroup>& groups, const std::vector<ReviewPatch>& patches,
                     const StoredSafety& stored, const std::function<QString(const QString&)>& titleOf,
                     const std::function<QString(const QString&)>& reasonOf)
{
    // Starts from a copy of the groups; each patch then works on the result of the ones before it.
    Applied applied{groups, {}, 0};
    // Safeties decided by earlier patches of this review, ahead of the store.
    std::map<EnrichmentKey, Safety> decided;
    const StoredSafety lookup = [&](const EnrichmentKey& key) -> std::optional<Safety> {
        if (auto found = decided.find(key); found != decided.end()) return found->second;
        return stored(key);
    };
    QSet<QString> moved;
    for (const ReviewPatch& patch : patches) {
        const ScannableItem* item = nullptr;
        const GroupMetadata* target = nullptr;
        bool promoted = false;
        if (const auto* promote = std::get_if<ReviewPatch::Promote>(&patch.change)) {
            item = &promote->item;
            target = &promote->target;
            promoted = true;
        } else if (const auto* reclassify = std::get_if<ReviewPatch::Reclassify>(&patch.change)) {
            item = &reclassify->item;
            target = &reclassify->to;
        } else {
            // Any other kind of patch, such as a demote, changes nothing and is not counted.
            continue;
        }
        // Checked against the current state, so items moved by earlier patches count as listed.
        if (overlapsOtherListedItem(applied.groups, item->url)) continue;
        const Safety before = safetyBeforeMove(applied.groups, *item, lookup);
        // The move can only raise the item's safety: the result is never below its safety before
        // the move or the target's baseline.
        const Safety after = maxSafety(before, target->baselineSafety);
        // Recorded so that a later patch touching the same key reads this value ahead of the
        // store.
        decided[item->enrichmentKey] = after;
        ScannableItem reviewed = *item;
        // Looked up before the removal below, which drops the listed copies that hold the links.
        if (reviewed.linkedFiles.isEmpty()) reviewed.linkedFiles = linkedFilesAtPath(applied.groups, item->url);
        applied.groups = removeItemsAtPath(applied.groups, item->url);
        applied.groups = insertReviewedItem(std::move(applied.groups), *target, reviewed, titleOf, reasonOf);
        applied.moves.push_back({std::move(reviewed), *target, promoted, after});
        // Keyed by standardized path, so two patches moving the same path count once in movedItems
        // even though moves holds an entry for each.
        moved.insert(Paths::standardize(item->url));
    }
    applied.movedItems = moved.size();
    return applied;
}

}  // namespace vessa::ReviewMoves
