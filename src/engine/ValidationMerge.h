#pragma once

#include "model/CleanupGroup.h"

#include <QSet>
#include <QString>

#include <vector>

// Folds the groups of an incremental scan into the groups listed before it.
namespace vessa::ValidationMerge {

// The cached groups of probes that did not run, then the fresh groups; project artifacts
// pooled again, empty groups dropped, larger totals first (stable). A cached pooled project
// group counts as re-scanned when any project-artifact probe ran, and a cached group whose id
// no probe fills any more is dropped.
std::vector<CleanupGroup> mergeRescannedGroups(const std::vector<CleanupGroup>& cached,
                                               const std::vector<CleanupGroup>& fresh, const QSet<QString>& ranIDs);

qint64 totalGroupBytes(const std::vector<CleanupGroup>& groups);

// True when a's total is larger than b's.
bool compareGroupsBySize(const CleanupGroup& a, const CleanupGroup& b);

}  // namespace vessa::ValidationMerge
