/*
 * Merges, deduplicates and sizes cleanup groups whose items may overlap. Most size queries
 * standardize item paths, sort them by path then size, and hand them to sumSortedPaths, which
 * counts each path once, skips paths nested under a counted folder and takes off hard-link overlap
 * through LinkOverlap. SortedItemPaths keeps such a list so that groups can be merged in and
 * selections summed without sorting again. The remaining functions drop discover items already
 * covered by other groups and pool the project artifact groups into one group.
 */
#include "engine/GroupConsolidation.h"

#include "engine/LinkOverlap.h"
#include "model/Paths.h"
#include "probes/ProbeRegistry.h"
#include "probes/ScanProbe.h"

#include <algorithm>
#include <limits>

namespace vessa::GroupConsolidation {

namespace {

bool isDiscoverGroup(const CleanupGroup& group)
{
    return group.id.startsWith(QLatin1String("discover."));
}

bool isProjectArtifactGroup(const CleanupGroup& group)
{
    // A group is an artifact group either by the pooled group's own id or by one of the fixed
    // per-tool ids.
    return group.id == projectArtifactsMetadata().id || projectArtifactGroupIDs().contains(group.id);
}

using PathEntry = SortedItemPaths::Entry;

bool entryBefore(const PathEntry& a, const PathEntry& b)
{
    if (a.path != b.path) return a.path < b.path;
    // Equal paths sort by ascending size, so the last entry of a run is the largest.
    return a.size < b.size;
}

// Sums each path of the sorted entries once, leaving out paths that lie inside another counted
// one. Sorted, the paths below a folder follow it in one run, so a stack of the counted folders
// that are string prefixes of the current path tells whether it lies inside one of them. A file
// that several counted places reach through hard links counts once.
template <typename Entry, typename Include>
qint64 sumSortedPaths(const std::vector<Entry>& entries, Include include)
{
    qint64 total = 0;
    std::vector<QStringView> counted;
    std::vector<const LinkedFiles*> linked;
    const auto count = [&](const Entry& entry) {
        const QString& path = entry.path;
        while (!counted.empty() && !QStringView(path).startsWith(counted.back())) counted.pop_back();
        for (const QStringView folder : counted) {
            // A string prefix means containment only when a "/" follows it: with /a counted, /a/b
            // is skipped but /ab is counted.
            if (path.size() > folder.size() && path.at(folder.size()) == QLatin1Char('/')) return;
        }
        total = addSizes(total, entry.size);
        // The view points into the entry's own path, which lives in entries for the whole call.
        counted.push_back(QStringView(path));
        if (!entry.linkedFiles.isEmpty()) linked.push_back(&entry.linkedFiles);
    };
    // The same path listed again counts with its largest size: the sort put it last.
    const Entry* last = nullptr;
    for (const Entry& entry : entries) {
        if (!include(entry)) continue;
        // Counts the held entry only when the path changes, so of /x at 10 and /x at 30 only 30 is
        // added.
        if (last && last->path != entry.path) count(*last);
        last = &entry;
    }
    if (last) count(*last);
    // With fewer than two places holding linked files, no file can be counted twice.
    if (linked.size() < 2) return total;
    std::vector<int> every(linked.size());
    for (int place = 0; place < int(linked.size()); ++place) every[size_t(place)] = place;
    // Every place is passed as an index into linked, and whatever LinkOverlap reports as counted
    // again is taken off the total.
    return total - LinkOverlap(linked).over(every).countedAgain;
}

std::vector<const CleanupGroup*> pointersTo(const std::vector<CleanupGroup>& groups)
{
    std::vector<const CleanupGroup*> pointers;
    pointers.reserve(groups.size());
    for (const auto& group : groups) pointers.push_back(&group);
    return pointers;
}

template <typename Include>
std::vector<PathEntry> sortedPaths(const std::vector<const CleanupGroup*>& groups, Include include)
{
    std::vector<PathEntry> entries;
    std::size_t count = 0;
    for (const CleanupGroup* group : groups) count += group->items.size();
    entries.reserve(count);
    for (const CleanupGroup* group : groups) {
        for (const auto& item : group->items) {
            // Items failing the filter are left out before sorting; the reserve still counts all
            // items.
            if (include(item)) entries.push_back({Paths::standardize(item.url), item.size, item.id, item.linkedFiles});
        }
    }
    std::sort(entries.begin(), entries.end(), entryBefore);
    return entries;
}

template <typename Include>
qint64 distinctItemBytes(const std::vector<const CleanupGroup*>& groups, Include include)
{
    return sumSortedPaths(sortedPaths(groups, include), [](const PathEntry&) { return true; });
}

}  // namespace

const QSet<QString>& projectArtifactGroupIDs()
{
    static const QSet<QString> ids = {
        "project.nodeModules", "project.pods",     "project.cargoTarget", "project.gradleBuild",
        "project.next",        "project.nodeDist", "project.nodeOut",     "project.nodeBuild",
    };
    return ids;
}

const GroupMetadata& projectArtifactsMetadata()
{
    return ProbeRegistry::projectArtifactsMetadata();
}

PathSet dedicatedGroupPaths(const std::vector<CleanupGroup>& groups)
{
    PathSet paths;
    for (const auto& group : groups) {
        if (isDiscoverGroup(group)) continue;
        for (const auto& item : group.items) paths.insert(Paths::standardize(item.url));
    }
    return paths;
}

bool isPathCovered(const QString& path, const PathSet& covered)
{
    const QString standardized = Paths::standardize(path);
    if (covered.contains(standardized)) return true;
    // Inside a member: some proper prefix ending before a "/" is in the set. The root itself
    // is never such a prefix, as "/" + "/" begins no path.
    for (qsizetype slash = standardized.indexOf(QLatin1Char('/'), 1); slash > 0;
         slash = standardized.indexOf(QLatin1Char('/'), slash + 1)) {
        // Example: for /a/b/c this checks /a, then /a/b; the full path was checked above.
        if (covered.contains(standardized.left(slash))) return true;
    }
    // Containing a member: the members below path + "/" sort together right after it.
    const QString below = standardized + QLatin1Char('/');
    const auto next = covered.lower_bound(below);
    // Members starting with path + "/" form one run in the ordered set, so the first member not
    // below it decides: for /a, a member /a/x is found, but /ab is not.
    return next != covered.end() && next->startsWith(below);
}

qint64 distinctBytes(const std::vector<CleanupGroup>& groups)
{
    return distinctBytes(pointersTo(groups));
}

qint64 distinctBytes(const std::vector<const CleanupGroup*>& groups)
{
    return distinctItemBytes(groups, [](const ScannableItem&) { return true; });
}

qint64 distinctBytes(const std::vector<ScannableItem>& items)
{
    std::vector<PathEntry> entries;
    entries.reserve(items.size());
    // The same steps as sortedPaths, over a plain item list.
    for (const auto& item : items) entries.push_back({Paths::standardize(item.url), item.size, item.id, item.linkedFiles});
    std::sort(entries.begin(), entries.end(), entryBefore);
    return sumSortedPaths(entries, [](const PathEntry&) { return true; });
}

std::vector<qint64> addedBytes(const std::vector<std::vector<CleanupGroup>>& lists)
{
    std::vector<std::vector<const CleanupGroup*>> pointers;
    pointers.reserve(lists.size());
    for (const auto& list : lists) pointers.push_back(pointersTo(list));
    return addedBytes(pointers);
}

std::vector<qint64> addedBytes(const std::vector<std::vector<const CleanupGroup*>>& lists)
{
    struct Tagged {
        QString path;
        qint64 size = 0;
        std::size_t list = 0;
        LinkedFiles linkedFiles;
    };
    std::vector<Tagged> entries;
    std::size_t count = 0;
    for (const auto& groups : lists) {
        for (const CleanupGroup* group : groups) count += group->items.size();
    }
    entries.reserve(count);
    for (std::size_t list = 0; list < lists.size(); ++list) {
        for (const CleanupGroup* group : lists[list]) {
            for (const auto& item : group->items) {
                entries.push_back({Paths::standardize(item.url), item.size, list, item.linkedFiles});
            }
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Tagged& a, const Tagged& b) {
        if (a.path != b.path) return a.path < b.path;
        return a.size < b.size;
    });
    std::vector<qint64> added;
    added.reserve(lists.size());
    qint64 before = 0;
    for (std::size_t list = 0; list < lists.size(); ++list) {
        // Each step sums every list from 0 up to this one, so the difference is what this list
        // adds beyond the earlier ones: running totals of 100 then 160 give 100 and 60.
        const qint64 upToHere = sumSortedPaths(entries, [list](const Tagged& entry) { return entry.list <= list; });
        added.push_back(upToHere - before);
        before = upToHere;
    }
    return added;
}

qint64 selectedBytes(const std::vector<CleanupGroup>& groups, const QSet<FileUrl>& selected)
{
    // An empty selection returns 0 at once, skipping the sort.
    if (selected.isEmpty()) return 0;
    return distinctItemBytes(pointersTo(groups), [&](const ScannableItem& item) { return selected.contains(item.id); });
}

SortedItemPaths sortedItemPaths(const std::vector<CleanupGroup>& groups)
{
    return {sortedPaths(pointersTo(groups), [](const ScannableItem&) { return true; })};
}

void addItemPaths(SortedItemPaths& paths, const CleanupGroup& group)
{
    // The new group's entries are sorted alone and then merged, keeping the whole list in
    // entryBefore order without sorting the existing entries again.
    std::vector<PathEntry> added = sortedPaths({&group}, [](const ScannableItem&) { return true; });
    const auto middle = paths.entries.insert(paths.entries.end(), std::make_move_iterator(added.begin()),
                                             std::make_move_iterator(added.end()));
    std::inplace_merge(paths.entries.begin(), middle, paths.entries.end(), entryBefore);
}

qint64 distinctBytes(const SortedItemPaths& paths)
{
    return sumSortedPaths(paths.entries, [](const PathEntry&) { return true; });
}

qint64 selectedBytes(const SortedItemPaths& paths, const QSet<FileUrl>& selected)
{
    if (selected.isEmpty()) return 0;
    return sumSortedPaths(paths.entries, [&](const PathEntry& entry) { return selected.contains(entry.id); });
}

std::vector<CleanupGroup> dropCoveredDiscoverItems(std::vector<CleanupGroup> groups)
{
    const PathSet covered = dedicatedGroupPaths(groups);
    // With no dedicated paths nothing can be covered, so the groups pass through unchanged.
    if (covered.empty()) return groups;
    std::vector<CleanupGroup> result;
    result.reserve(groups.size());
    for (auto& group : groups) {
        if (!isDiscoverGroup(group)) {
            result.push_back(std::move(group));
            continue;
        }
        std::vector<ScannableItem> kept;
        for (const auto& item : group.items) {
            if (!isPathCovered(item.url, covered)) kept.push_back(item);
        }
        // A discover group left with no items is dropped entirely.
        if (kept.empty()) continue;
        // An untouched group is moved as it is; only a trimmed one is rebuilt through
        // replacingItems.
        if (kept.size() == group.items.size()) {
            result.push_back(std::move(group));
        } else {
            result.push_back(group.replacingItems(std::move(kept)));
        }
    }
    return result;
}

std::vector<CleanupGroup> consolidateProjectArtifacts(std::vector<CleanupGroup> groups)
{
    // Artifact groups without items stay where they were when there is nothing to pool.
    const bool anythingToPool = std::any_of(groups.begin(), groups.end(), [](const CleanupGroup& group) {
        return isProjectArtifactGroup(group) && !group.items.empty();
    });
    if (!anythingToPool) return groups;

    std::vector<ScannableItem> pool;
    std::vector<CleanupGroup> kept;
    kept.reserve(groups.size());
    for (auto& group : groups) {
        // Every artifact group, empty ones included, leaves the list; the pooled group is appended
        // last.
        if (isProjectArtifactGroup(group)) {
            pool.insert(pool.end(), group.items.begin(), group.items.end());
        } else {
            kept.push_back(std::move(group));
        }
    }
    // The same URL from several artifact groups is kept once, with its largest size.
    std::vector<ScannableItem> items = dedupeItemsByURL(pool);
    sortItemsBySize(items);
    // The group builder titles the group and counts its items in the subtitle.
    kept.push_back(makeGroup(projectArtifactsMetadata(), std::move(items)));
    return kept;
}

std::vector<ScannableItem> dedupeItemsByURL(const std::vector<ScannableItem>& items)
{
    std::vector<ScannableItem> result;
    result.reserve(items.size());
    QHash<QString, std::size_t> indexByURL;
    for (const auto& item : items) {
        const auto found = indexByURL.constFind(item.url);
        // Matched on the raw URL string, not a standardized path; the first occurrence fixes the
        // position, and only a strictly larger later duplicate replaces it in place.
        if (found == indexByURL.cend()) {
            indexByURL.insert(item.url, result.size());
            result.push_back(item);
        } else if (item.size > result[*found].size) {
            result[*found] = item;
        }
    }
    return result;
}

void sortItemsBySize(std::vector<ScannableItem>& items)
{
    // Largest first; stable, so equal sizes keep their pooled order.
    std::stable_sort(items.begin(), items.end(),
                     [](const ScannableItem& a, const ScannableItem& b) { return a.size > b.size; });
}

qint64 addSizes(qint64 a, qint64 b)
{
    // Sizes restored from a damaged cache may be absurd; the sum stops at the limits.
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // The sign of b tells the direction of overflow: with a at the maximum and b = 1 the result
    // stays at the maximum.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 groupSize(const CleanupGroup& group)
{
    qint64 total = 0;
    // Sums raw item sizes, counting nested or duplicate paths each time, unlike distinctBytes.
    for (const auto& item : group.items) total = addSizes(total, item.size);
    return total;
}

}  // namespace vessa::GroupConsolidation
