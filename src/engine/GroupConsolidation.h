#pragma once

#include "model/CleanupGroup.h"

#include <QSet>
#include <QString>

#include <set>
#include <vector>

namespace vessa::GroupConsolidation {

// The groups of the eight project-artifact probes, pooled into "project.artifacts".
const QSet<QString>& projectArtifactGroupIDs();

// The pooled group's metadata, as the probe registry declares it.
const GroupMetadata& projectArtifactsMetadata();

// Standardized paths of the items of every group that is not a "discover." group. Ordered,
// so that the paths below a folder can be found as one range.
using PathSet = std::set<QString>;
PathSet dedicatedGroupPaths(const std::vector<CleanupGroup>& groups);

// True when path (standardized here) equals a member, lies inside one, or contains one.
bool isPathCovered(const QString& path, const PathSet& covered);

// The bytes of the listed items, each place once: an item lying inside another listed item,
// or listed twice, adds nothing more (the larger size of a twice-listed item counts), and a
// file reached from several of the places through hard links counts once.
qint64 distinctBytes(const std::vector<CleanupGroup>& groups);
// The same over groups read where they live (a section's share of the list).
qint64 distinctBytes(const std::vector<const CleanupGroup*>& groups);
// The same over one list of items (a group's).
qint64 distinctBytes(const std::vector<ScannableItem>& items);
// What each list adds to the lists before it, each place once by the rule above: they sum to
// the distinct bytes of all, and none is more than the distinct bytes of its own list.
std::vector<qint64> addedBytes(const std::vector<std::vector<CleanupGroup>>& lists);
std::vector<qint64> addedBytes(const std::vector<std::vector<const CleanupGroup*>>& lists);
// The same over the items whose id is in selected; an item inside a selected item is freed
// with it, while one inside an unselected item counts by itself.
qint64 selectedBytes(const std::vector<CleanupGroup>& groups, const QSet<FileUrl>& selected);

// The listed items' standardized paths, sorted once, for the two sums above over a list that
// changes less often than the selection.
struct SortedItemPaths {
    struct Entry {
        QString path;  // standardized
        qint64 size = 0;
        FileUrl id;
        LinkedFiles linkedFiles;
    };
    std::vector<Entry> entries;  // by path, then size
};
SortedItemPaths sortedItemPaths(const std::vector<CleanupGroup>& groups);
// Adds a group's items to paths, which stay sorted: for a list that grows a group at a time.
void addItemPaths(SortedItemPaths& paths, const CleanupGroup& group);
qint64 distinctBytes(const SortedItemPaths& paths);
qint64 selectedBytes(const SortedItemPaths& paths, const QSet<FileUrl>& selected);

// Takes out of the "discover." groups every item a dedicated group already covers; a
// discover group left without items goes.
std::vector<CleanupGroup> dropCoveredDiscoverItems(std::vector<CleanupGroup> groups);

// Pools the items of all project-artifact groups into one "project.artifacts" group, last.
std::vector<CleanupGroup> consolidateProjectArtifacts(std::vector<CleanupGroup> groups);

// One item per url: the larger one, or the first seen at equal size; first-seen order.
std::vector<ScannableItem> dedupeItemsByURL(const std::vector<ScannableItem>& items);

// Largest first; equal sizes keep their order.
void sortItemsBySize(std::vector<ScannableItem>& items);

// Byte sums, held at the 64-bit limits rather than wrapping.
qint64 addSizes(qint64 a, qint64 b);
qint64 groupSize(const CleanupGroup& group);

}  // namespace vessa::GroupConsolidation
