#pragma once

#include "model/ConsultantCategory.h"
#include "model/StorageInventory.h"

#include <QString>

#include <map>
#include <vector>

namespace vessa::BucketFindings {

// The part of a breakdown that lies inside one bucket's folders: only findings at or under one
// of its folders (or, for a linked one, where it points) and not inside a folder of another
// bucket that lies within them, counted afresh with each path once. Projects elsewhere in the
// home are no bucket's, so a bucket's findings never add up to more than it holds.
ConsultantBreakdown within(const StorageCategoryBucket& bucket, const std::vector<StorageCategoryBucket>& allBuckets,
                           const ConsultantBreakdown& breakdown, const QString& home);

// Each bucket's shortcuts, by bucket id: for every bucket that points to cleanup categories, those
// of them with bytes within its folders, largest first, without their groups (the items stay
// with the breakdown). Goes through the whole breakdown once per such bucket.
using ShortcutsByBucket = std::map<QString, std::vector<ConsultantCategorySummary>>;
ShortcutsByBucket shortcutsByBucket(const std::vector<StorageCategoryBucket>& buckets,
                                    const ConsultantBreakdown& breakdown, const QString& home);

}  // namespace vessa::BucketFindings
