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

// What one bucket shows of its findings, counted by the rule of the dashboard: each part counts
// its own files once and tells what it shares with the other parts.
struct Shortcuts {
    // The categories it points to with bytes within its folders, largest first, without their
    // groups; each one's sharedBytes is what the rest of the list counts too (the other
    // categories here, and every item the bucket's shortcuts do not count), as on the dashboard.
    std::vector<ConsultantCategorySummary> categories;
    qint64 totalBytes = 0;   // the categories' items, each file once
    qint64 sharedBytes = 0;  // of totalBytes, what the list's items outside these shortcuts count too

    friend bool operator==(const Shortcuts&, const Shortcuts&) = default;
};

// Each bucket's shortcuts, by bucket id, for every bucket that points to cleanup categories
// (the items stay with the breakdown). Goes through the whole breakdown once per such bucket.
using ShortcutsByBucket = std::map<QString, Shortcuts>;
ShortcutsByBucket shortcutsByBucket(const std::vector<StorageCategoryBucket>& buckets,
                                    const ConsultantBreakdown& breakdown, const QString& home);

}  // namespace vessa::BucketFindings
