#pragma once

#include "model/CleanupGroup.h"
#include "model/CleanupSection.h"
#include "model/Safety.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace vessa {

// A kind of cleanup opportunity on the Home screen; its identity is id.
struct ConsultantCategory {
    QString id;  // lower-case words joined by hyphens
    QString icon;
    CleanupSection section;         // plain, unlocalized title
    std::vector<QString> probeIDs;  // the group ids whose items the category counts

    friend bool operator==(const ConsultantCategory&, const ConsultantCategory&) = default;

    // The ten categories, in the order in which they claim items.
    static const std::vector<ConsultantCategory>& table();
    // The first category whose id equals categoryId exactly.
    static std::optional<ConsultantCategory> withID(const QString& categoryId);
};

struct ConsultantCategorySummary {
    ConsultantCategory category;
    qint64 totalBytes = 0;  // its items, each file once
    qint64 itemCount = 0;
    Safety aggregatedSafety = Safety::seguro;  // highest baseline among contributing groups
    std::vector<CleanupGroup> groups;          // every group of the category, contributing or not
    // Of totalBytes, what other categories count too: files their items reach through hard links.
    qint64 sharedBytes = 0;

    friend bool operator==(const ConsultantCategorySummary&, const ConsultantCategorySummary&) = default;
};

// How much of the used space the cleanup groups explain. Built in the engine
// (engine/ConsultantBreakdown.cpp), which defines the static members below.
struct ConsultantBreakdown {
    std::vector<ConsultantCategorySummary> categories;  // at least one byte each, largest first
    qint64 unexplainedBytes = 0;                        // never below 0
    // The categories' items, each file once: less than the sum of their totals when they share files.
    qint64 explainedBytes = 0;
    qint64 totalUsedBytes = 0;

    friend bool operator==(const ConsultantBreakdown&, const ConsultantBreakdown&) = default;

    static ConsultantBreakdown build(const std::vector<CleanupGroup>& groups, qint64 usedBytes);
    // One group per id, in first-seen order; repeated ids are merged into the first.
    static std::vector<CleanupGroup> groupsByID(const std::vector<CleanupGroup>& groups);
    // kept's fields with the union of both item lists by URL (the strictly larger size wins),
    // largest first.
    static CleanupGroup mergeSameIDGroups(const CleanupGroup& kept, const CleanupGroup& other);
    // Largest total first; equal totals keep their order.
    static void sortSummaries(std::vector<ConsultantCategorySummary>& summaries);
};

}  // namespace vessa
