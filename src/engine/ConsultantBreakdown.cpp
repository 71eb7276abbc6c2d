#include "engine/ConsultantBreakdown.h"

#include "engine/GroupConsolidation.h"
#include "model/Paths.h"

#include <QHash>

#include <algorithm>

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

}  // namespace

bool CountedPathSet::isPathCounted(const QString& path) const
{
    if (sorted_.empty()) return false;
    // The path itself, or any prefix that the path continues with "/".
    if (exact_.find(QStringView(path)) != exact_.end()) return true;
    const QStringView view(path);
    for (qsizetype i = 0; i < view.size(); ++i) {
        if (view[i] == u'/' && exact_.find(view.left(i)) != exact_.end()) return true;
    }
    // Every counted path below this one sorts right from path + "/" on, before any other.
    const QString below = path + u'/';
    const auto next = sorted_.lower_bound(below);
    return next != sorted_.end() && next->startsWith(below);
}

void CountedPathSet::insert(const QString& path)
{
    exact_.insert(path);
    sorted_.insert(path);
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

    // Shared by all categories: an item claimed by an earlier category is not counted again.
    CountedPathSet counted;
    qint64 explained = 0;
    std::vector<ConsultantCategorySummary> summaries;
    for (const ConsultantCategory& category : ConsultantCategory::table()) {
        std::vector<const CleanupGroup*> collected;
        for (const QString& probeID : category.probeIDs) {
            if (const CleanupGroup* group = groupById.value(probeID, nullptr)) collected.push_back(group);
        }
        if (collected.empty()) continue;

        ConsultantCategorySummary summary;
        summary.category = category;
        for (const CleanupGroup* group : collected) {
            for (const ScannableItem& item : group->items) {
                const QString path = standardizedPath(item.url);
                if (counted.isPathCounted(path)) continue;
                counted.insert(path);
                summary.totalBytes = GroupConsolidation::addSizes(summary.totalBytes, item.size);
                summary.itemCount += 1;
                summary.aggregatedSafety = maxSafety(summary.aggregatedSafety, group->baselineSafety);
            }
        }
        if (summary.totalBytes < 1) continue;
        explained = GroupConsolidation::addSizes(explained, summary.totalBytes);
        for (const CleanupGroup* group : collected) summary.groups.push_back(*group);
        summaries.push_back(std::move(summary));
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
