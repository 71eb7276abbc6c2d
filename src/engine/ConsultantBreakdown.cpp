#include "engine/ConsultantBreakdown.h"

#include "engine/GroupConsolidation.h"
#include "engine/LinkOverlap.h"
#include "model/Paths.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>
#include <utility>

namespace vessa {

namespace {

// True when standardizing could not change the path: absolute, without empty, "." or ".."
// components and without a trailing slash. Most item paths are, and skip the rebuild.
bool isAlreadyStandard(const QString& path)
{
    if (path.isEmpty() || path.front() != u'/') return false;
    if (path.size() == 1) return true;
    if (path.back() == u'/') return false;
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        if (path[i] != u'/') continue;
        const QStringView rest = QStringView(path).mid(i + 1);
        if (rest.front() == u'/' || rest == u"." || rest.startsWith(u"./") || rest == u".." ||
            rest.startsWith(u"../")) {
            return false;
        }
    }
    return true;
}

QString standardizedPath(const FileUrl& url)
{
    return isAlreadyStandard(url) ? url : Paths::standardize(url);
}

// A node's marks: a counted path ends there, or passes through it to end further down.
constexpr quint8 countedHere = 1;
constexpr quint8 countedBelow = 2;

// The "/"-separated part of view from start on; the parts of "/a/b" are "", "a" and "b".
// last tells whether no "/" follows it.
QStringView partAt(QStringView view, qsizetype start, qsizetype& next, bool& last)
{
    const qsizetype slash = view.indexOf(u'/', start);
    last = slash < 0;
    next = slash + 1;
    return last ? view.mid(start) : view.mid(start, slash - start);
}

}  // namespace

bool CountedPathSet::isPathCounted(const QString& path) const
{
    if (isEmpty()) return false;
    const QStringView view(path);
    quint32 node = 0;
    for (qsizetype start = 0;;) {
        bool last = false;
        const QStringView part = partAt(view, start, start, last);
        node = child(node, part, qHash(part, node));
        // No counted path runs through this part: none is above or below the path.
        if (node == 0) return false;
        const quint8 marks = nodes_[node].marks;
        if (last) return marks != 0;
        if (marks & countedHere) return true;
    }
}

void CountedPathSet::insert(const QString& path)
{
    kept_.push_back(path);
    const QStringView view(kept_.back());
    quint32 node = 0;
    for (qsizetype start = 0;;) {
        bool last = false;
        const QStringView part = partAt(view, start, start, last);
        node = addChild(node, part);
        nodes_[node].marks |= last ? countedHere : countedBelow;
        if (last) return;
    }
}

quint32 CountedPathSet::child(quint32 parent, QStringView part, std::size_t hash) const
{
    if (slots_.empty()) return 0;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.child == 0) return 0;
        if (slot.hash != quint32(hash)) continue;
        const Node& node = nodes_[slot.child];
        if (node.parent == parent && QStringView(node.chars, node.size) == part) return slot.child;
    }
}

quint32 CountedPathSet::addChild(quint32 parent, QStringView part)
{
    const std::size_t hash = qHash(part, parent);
    if (const quint32 found = child(parent, part, hash)) return found;
    // At most half full, so that a probe ends soon.
    if (nodes_.size() * 2 >= slots_.size()) grow();
    const auto added = static_cast<quint32>(nodes_.size());
    nodes_.push_back({part.data(), static_cast<quint32>(part.size()), parent, 0});
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].child != 0) i = (i + 1) & mask;
    slots_[i] = {quint32(hash), added};
    return added;
}

void CountedPathSet::grow()
{
    const std::vector<Slot> old =
        std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(64, slots_.size() * 2)));
    // A table never reaches 2^32 slots, so the kept 32 bits of a hash place it.
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.child == 0) continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].child != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

CleanupGroup ConsultantBreakdown::mergeSameIDGroups(const CleanupGroup& kept, const CleanupGroup& other)
{
    std::vector<ScannableItem> both;
    both.reserve(kept.items.size() + other.items.size());
    both.insert(both.end(), kept.items.begin(), kept.items.end());
    both.insert(both.end(), other.items.begin(), other.items.end());
    std::vector<ScannableItem> items = GroupConsolidation::dedupeItemsByURL(both);
    GroupConsolidation::sortItemsBySize(items);
    return kept.replacingItems(std::move(items));
}

std::vector<CleanupGroup> ConsultantBreakdown::groupsByID(const std::vector<CleanupGroup>& groups)
{
    std::vector<CleanupGroup> merged;
    QHash<QString, std::size_t> positionById;
    for (const CleanupGroup& group : groups) {
        const auto found = positionById.constFind(group.id);
        if (found == positionById.constEnd()) {
            positionById.insert(group.id, merged.size());
            merged.push_back(group);
        } else {
            merged[*found] = mergeSameIDGroups(merged[*found], group);
        }
    }
    return merged;
}

void ConsultantBreakdown::sortSummaries(std::vector<ConsultantCategorySummary>& summaries)
{
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const ConsultantCategorySummary& a, const ConsultantCategorySummary& b) {
                         return a.totalBytes > b.totalBytes;
                     });
}

ConsultantBreakdown ConsultantBreakdown::build(const std::vector<CleanupGroup>& groups, qint64 usedBytes)
{
    const std::vector<CleanupGroup> merged = groupsByID(groups);
    QHash<QString, const CleanupGroup*> groupById;
    for (const CleanupGroup& group : merged) groupById.insert(group.id, &group);

    // What a category claimed: its summary so far and the counted items' hard-linked files.
    struct Claimed {
        ConsultantCategorySummary summary;
        std::vector<const CleanupGroup*> collected;
        std::vector<int> linkedPlaces;  // into linked
    };
    std::vector<Claimed> claimed;
    std::vector<const LinkedFiles*> linked;
    // Shared by all categories: an item claimed by an earlier category is not counted again.
    CountedPathSet counted;
    for (const ConsultantCategory& category : ConsultantCategory::table()) {
        std::vector<const CleanupGroup*> collected;
        for (const QString& probeID : category.probeIDs) {
            if (const CleanupGroup* group = groupById.value(probeID, nullptr)) collected.push_back(group);
        }
        if (collected.empty()) continue;

        Claimed claim;
        ConsultantCategorySummary& summary = claim.summary;
        summary.category = category;
        for (const CleanupGroup* group : collected) {
            for (const ScannableItem& item : group->items) {
                const QString path = standardizedPath(item.url);
                if (counted.isPathCounted(path)) continue;
                counted.insert(path);
                summary.totalBytes = GroupConsolidation::addSizes(summary.totalBytes, item.size);
                summary.itemCount += 1;
                summary.aggregatedSafety = maxSafety(summary.aggregatedSafety, group->baselineSafety);
                if (!item.linkedFiles.isEmpty()) {
                    claim.linkedPlaces.push_back(int(linked.size()));
                    linked.push_back(&item.linkedFiles);
                }
            }
        }
        claim.collected = std::move(collected);
        claimed.push_back(std::move(claim));
    }

    // A file that several counted items reach through hard links counts once in a category, and
    // once in the explained total; a category tells how much of it other categories count too.
    const LinkOverlap overlap(linked);
    qint64 explained = 0;
    std::vector<int> explainedPlaces;
    std::vector<ConsultantCategorySummary> summaries;
    std::vector<std::vector<int>> placesOfSummaries;
    for (Claimed& claim : claimed) {
        ConsultantCategorySummary& summary = claim.summary;
        const qint64 listed = summary.totalBytes;
        if (claim.linkedPlaces.size() > 1) summary.totalBytes -= overlap.over(claim.linkedPlaces).countedAgain;
        if (summary.totalBytes < 1) continue;
        for (const CleanupGroup* group : claim.collected) summary.groups.push_back(*group);
        explained = GroupConsolidation::addSizes(explained, listed);
        explainedPlaces.insert(explainedPlaces.end(), claim.linkedPlaces.begin(), claim.linkedPlaces.end());
        placesOfSummaries.push_back(std::move(claim.linkedPlaces));
        summaries.push_back(std::move(summary));
    }
    if (!overlap.isEmpty()) {
        explained -= overlap.over(explainedPlaces).countedAgain;
        const std::vector<qint64> shared = overlap.sharedBetween(placesOfSummaries);
        for (std::size_t at = 0; at < summaries.size(); ++at) summaries[at].sharedBytes = shared[at];
    }
    sortSummaries(summaries);

    ConsultantBreakdown breakdown;
    breakdown.categories = std::move(summaries);
    breakdown.explainedBytes = explained;
    breakdown.unexplainedBytes = std::max<qint64>(0, usedBytes - explained);
    breakdown.totalUsedBytes = usedBytes;
    return breakdown;
}

}  // namespace vessa
