#include "viewmodels/BucketFindings.h"

#include "engine/ConsultantBreakdown.h"
#include "engine/GroupConsolidation.h"
#include "engine/LinkOverlap.h"
#include "model/Paths.h"
#include "platform/RootFolder.h"

#include <QDir>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <numeric>

namespace vessa::BucketFindings {
namespace {

bool isAtOrUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The folders a bucket counts: its own (and, for a linked one, where it points), less the
// folders of other buckets that lie inside them.
struct BucketFolders {
    QStringList included;
    QStringList excluded;

    bool holds(const QString& rawPath) const
    {
        const QString path = QDir::cleanPath(rawPath);
        const auto under = [&path](const QString& folder) { return isAtOrUnder(path, folder); };
        return std::any_of(included.begin(), included.end(), under) &&
               std::none_of(excluded.begin(), excluded.end(), under);
    }
};

BucketFolders bucketFolders(const StorageCategoryBucket& bucket, const std::vector<StorageCategoryBucket>& all,
                            const QString& home)
{
    BucketFolders folders;
    for (const QString& path : bucket.paths) {
        folders.included << QDir::cleanPath(path);
        if (const auto root = RootFolder::resolve(path, home); root && root->isLink) folders.included << root->path;
    }
    for (const StorageCategoryBucket& other : all) {
        if (other.id == bucket.id) continue;
        for (const QString& path : other.paths) {
            const QString cleaned = QDir::cleanPath(path);
            const bool nested = std::any_of(folders.included.begin(), folders.included.end(), [&](const QString& mine) {
                return cleaned != mine && isAtOrUnder(cleaned, mine);
            });
            if (nested) folders.excluded << cleaned;
        }
    }
    return folders;
}

// The bucket's findings: the breakdown's items that lie in its folders, in their groups.
std::vector<CleanupGroup> groupsInside(const BucketFolders& folders, const ConsultantBreakdown& breakdown)
{
    std::vector<CleanupGroup> inside;
    for (const ConsultantCategorySummary& summary : breakdown.categories) {
        for (CleanupGroup group : summary.groups) {
            std::erase_if(group.items, [&folders](const ScannableItem& item) { return !folders.holds(item.url); });
            inside.push_back(std::move(group));
        }
    }
    return inside;
}

bool anyLinks(const std::vector<CleanupGroup>& groups)
{
    return std::any_of(groups.begin(), groups.end(), [](const CleanupGroup& group) {
        return std::any_of(group.items.begin(), group.items.end(),
                           [](const ScannableItem& item) { return !item.linkedFiles.isEmpty(); });
    });
}

// The hard-linked files of the items each category counts, by category id. The items are claimed
// as a breakdown claims them, so that they are the very ones its figures count: category by
// category in the table's order, an item at, above or below a path counted before is skipped.
std::map<QString, std::vector<LinkedFiles>> linkedFilesByCategory(const std::vector<CleanupGroup>& groups)
{
    std::map<QString, std::vector<LinkedFiles>> linked;
    const std::vector<CleanupGroup> merged = ConsultantBreakdown::groupsByID(groups);
    QHash<QString, const CleanupGroup*> groupByID;
    for (const CleanupGroup& group : merged) groupByID.insert(group.id, &group);
    CountedPathSet counted;
    for (const ConsultantCategory& category : ConsultantCategory::table()) {
        for (const QString& probeID : category.probeIDs) {
            const CleanupGroup* group = groupByID.value(probeID, nullptr);
            if (!group) continue;
            for (const ScannableItem& item : group->items) {
                const QString path = Paths::standardize(item.url);
                if (counted.isPathCounted(path)) continue;
                counted.insert(path);
                if (!item.linkedFiles.isEmpty()) linked[category.id].push_back(item.linkedFiles);
            }
        }
    }
    return linked;
}

// The hard-linked files of the list's items that a bucket's shortcuts do not count (those
// outside its folders, or of categories it does not point to): what its parts may share with
// the rest of the list.
std::vector<LinkedFiles> linkedFilesElsewhere(const ConsultantBreakdown& breakdown, const BucketFolders& folders,
                                              const std::vector<QString>& wanted)
{
    std::vector<LinkedFiles> files;
    for (const ConsultantCategorySummary& summary : breakdown.categories) {
        const bool pointedTo = std::find(wanted.begin(), wanted.end(), summary.category.id) != wanted.end();
        for (const CleanupGroup& group : summary.groups) {
            for (const ScannableItem& item : group.items) {
                if (!item.linkedFiles.isEmpty() && !(pointedTo && folders.holds(item.url)))
                    files.push_back(item.linkedFiles);
            }
        }
    }
    return files;
}

// One bucket's shortcuts while every bucket's are worked out, with the linked files of each
// category's items (in the order of the categories) and of the rest of the list.
struct Counted {
    Shortcuts shortcuts;
    std::vector<std::vector<LinkedFiles>> linked;
    std::vector<LinkedFiles> elsewhere;
};

// Places for a LinkOverlap: one per linked item, and per part the places it holds.
struct Places {
    std::vector<const LinkedFiles*> places;
    std::vector<std::vector<int>> parts;

    void addPart(const std::vector<LinkedFiles>& files)
    {
        parts.emplace_back();
        for (const LinkedFiles& file : files) {
            parts.back().push_back(int(places.size()));
            places.push_back(&file);
        }
    }
};

// The total counts a file that several categories reach once; each category tells how much of
// its own the rest of the list counts too (the other categories, and what lies elsewhere), and
// so does the bucket of its total, as the dashboard tells each of its parts.
void countEachFileOnce(Counted& counted)
{
    Shortcuts& shortcuts = counted.shortcuts;
    shortcuts.totalBytes = 0;
    for (const ConsultantCategorySummary& summary : shortcuts.categories)
        shortcuts.totalBytes = GroupConsolidation::addSizes(shortcuts.totalBytes, summary.totalBytes);
    Places linked;
    for (const auto& files : counted.linked) linked.addPart(files);
    if (linked.places.empty()) return;
    const LinkOverlap overlap(linked.places);
    // Each category's figure already counts its own files once: what comes off is only what
    // the categories count again between them.
    qint64 againWithin = 0;
    for (const std::vector<int>& part : linked.parts) againWithin += overlap.over(part).countedAgain;
    std::vector<int> every(linked.places.size());
    std::iota(every.begin(), every.end(), 0);
    shortcuts.totalBytes -= overlap.over(every).countedAgain - againWithin;
    // The rest of the list is one more part, left out of the total.
    linked.addPart(counted.elsewhere);
    const LinkOverlap withElsewhere(linked.places);
    const std::vector<qint64> shared = withElsewhere.sharedBetween(linked.parts);
    for (std::size_t at = 0; at < shortcuts.categories.size(); ++at) shortcuts.categories[at].sharedBytes = shared[at];
    Places whole;
    std::vector<LinkedFiles> mine;
    for (const auto& files : counted.linked) mine.insert(mine.end(), files.begin(), files.end());
    whole.addPart(mine);
    whole.addPart(counted.elsewhere);
    shortcuts.sharedBytes = LinkOverlap(whole.places).sharedBetween(whole.parts).front();
}

}  // namespace

ConsultantBreakdown within(const StorageCategoryBucket& bucket, const std::vector<StorageCategoryBucket>& allBuckets,
                           const ConsultantBreakdown& breakdown, const QString& home)
{
    return ConsultantBreakdown::build(groupsInside(bucketFolders(bucket, allBuckets, home), breakdown),
                                      breakdown.totalUsedBytes);
}

ShortcutsByBucket shortcutsByBucket(const std::vector<StorageCategoryBucket>& buckets,
                                    const ConsultantBreakdown& breakdown, const QString& home)
{
    ShortcutsByBucket shortcuts;
    for (const StorageCategoryBucket& bucket : buckets) {
        if (!bucket.cleanupCategoryIDs) continue;
        const std::vector<QString>& wanted = *bucket.cleanupCategoryIDs;
        const BucketFolders folders = bucketFolders(bucket, buckets, home);
        const std::vector<CleanupGroup> inside = groupsInside(folders, breakdown);
        ConsultantBreakdown found = ConsultantBreakdown::build(inside, breakdown.totalUsedBytes);
        // Most lists hold no hard-linked file at all: they are not claimed a second time.
        const bool linksInside = anyLinks(inside);
        const auto linked = linksInside ? linkedFilesByCategory(inside) : std::map<QString, std::vector<LinkedFiles>>();
        Counted own;
        if (linksInside) own.elsewhere = linkedFilesElsewhere(breakdown, folders, wanted);
        for (ConsultantCategorySummary& summary : found.categories) {
            if (summary.totalBytes <= 0) continue;
            if (std::find(wanted.begin(), wanted.end(), summary.category.id) == wanted.end()) continue;
            summary.groups = std::vector<CleanupGroup>();
            summary.sharedBytes = 0;
            const auto files = linked.find(summary.category.id);
            own.linked.push_back(files == linked.end() ? std::vector<LinkedFiles>() : files->second);
            own.shortcuts.categories.push_back(std::move(summary));
        }
        countEachFileOnce(own);
        shortcuts[bucket.id] = std::move(own.shortcuts);
    }
    return shortcuts;
}

}  // namespace vessa::BucketFindings
