#include "viewmodels/BucketFindings.h"

#include "platform/RootFolder.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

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

}  // namespace

ConsultantBreakdown within(const StorageCategoryBucket& bucket, const std::vector<StorageCategoryBucket>& allBuckets,
                           const ConsultantBreakdown& breakdown, const QString& home)
{
    const BucketFolders folders = bucketFolders(bucket, allBuckets, home);
    std::vector<CleanupGroup> inside;
    for (const ConsultantCategorySummary& summary : breakdown.categories) {
        for (CleanupGroup group : summary.groups) {
            std::erase_if(group.items, [&folders](const ScannableItem& item) { return !folders.holds(item.url); });
            inside.push_back(std::move(group));
        }
    }
    return ConsultantBreakdown::build(inside, breakdown.totalUsedBytes);
}

ShortcutsByBucket shortcutsByBucket(const std::vector<StorageCategoryBucket>& buckets,
                                    const ConsultantBreakdown& breakdown, const QString& home)
{
    ShortcutsByBucket shortcuts;
    for (const StorageCategoryBucket& bucket : buckets) {
        if (!bucket.cleanupCategoryIDs) continue;
        const std::vector<QString>& wanted = *bucket.cleanupCategoryIDs;
        std::vector<ConsultantCategorySummary>& own = shortcuts[bucket.id];
        ConsultantBreakdown found = within(bucket, buckets, breakdown, home);
        for (ConsultantCategorySummary& summary : found.categories) {
            if (summary.totalBytes <= 0) continue;
            if (std::find(wanted.begin(), wanted.end(), summary.category.id) == wanted.end()) continue;
            summary.groups = std::vector<CleanupGroup>();
            own.push_back(std::move(summary));
        }
    }
    return shortcuts;
}

}  // namespace vessa::BucketFindings
