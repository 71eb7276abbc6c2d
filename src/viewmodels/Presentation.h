#pragma once

#include "ai/EnrichmentStore.h"
#include "model/CleanupGroup.h"
#include "model/Enrichment.h"

#include <QSet>
#include <QString>

#include <optional>
#include <set>
#include <vector>

// What the cleanup screen shows of the list: totals, the search filter, sections and bar
// segments, scroll targets, row names and the enrichment a row shows. Plain functions over
// values, computed anew on every call.
namespace vessa::Presentation {

// One section of the list and its groups, in list order.
struct SectionEntry {
    CleanupSection section;
    std::vector<CleanupGroup> groups;

    friend bool operator==(const SectionEntry&, const SectionEntry&) = default;
};

// What the rows read besides the list.
struct Inputs {
    const EnrichmentEntries& entries;
    const std::set<EnrichmentKey>& analyzingKeys;
    const QSet<FileUrl>& aiDiscoveredURLs;
};

// The sum of a group's item sizes.
qint64 groupTotal(const CleanupGroup& group);

// Groups whose title or localized section title holds the trimmed text, ignoring case; the
// whole list when the text is blank.
std::vector<CleanupGroup> filteredGroups(const std::vector<CleanupGroup>& groups, const QString& searchText);

// The sections of the groups that hold bytes. A section is known by its id (a restored group
// carries the id as its title, a fresh one the label); its title and sort index come from its
// first group. Ordered by sort index, then id.
std::vector<SectionEntry> sections(const std::vector<CleanupGroup>& groups);

// One interactive segment per section entry, in order.
std::vector<StorageSegment> storageSegments(const std::vector<SectionEntry>& sections);

// The group with the greatest total, the first among equals; empty groups included.
std::optional<QString> largestGroupID(const std::vector<CleanupGroup>& groups);
std::optional<QString> firstGroupIDInSection(const std::vector<SectionEntry>& sections, const QString& sectionID);
// The first group of the category's probes that holds bytes.
std::optional<QString> groupIDForConsultantCategory(const std::vector<CleanupGroup>& groups, const QString& categoryID);

// A group's id as the registry knows it gets the localized probe title; else its own title.
QString knownTitle(const CleanupGroup& group);

// group may be null: a loose item then reads as "revisar" with no reason.
ResolvedEnrichment resolvedEnrichmentForItem(const ScannableItem& item, const CleanupGroup* group,
                                             const Inputs& inputs);
QString itemDisplayName(const ScannableItem& item, const CleanupGroup& group, const Inputs& inputs);
QString groupDisplayTitle(const CleanupGroup& group, const Inputs& inputs);
// Items can raise a group's safety above its baseline, never lower it.
ResolvedEnrichment resolvedEnrichmentForGroup(const CleanupGroup& group, const Inputs& inputs);

bool isAIRefining(bool isEnriching, bool isReviewing, const std::set<EnrichmentKey>& analyzingKeys);

}  // namespace vessa::Presentation
