#pragma once

#include "ai/EnrichmentStore.h"
#include "model/CleanupGroup.h"
#include "model/DisplayName.h"
#include "model/Enrichment.h"
#include "viewmodels/SectionGroups.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

// What the cleanup screen shows of the list: totals, the search filter, sections and bar
// segments, scroll targets, row names and the enrichment a row shows. Plain functions over
// values, computed anew on every call.
namespace vessa {
class ListIndex;
}

namespace vessa::Presentation {

// Every figure of the list counts a path once: an item lying inside another listed item, or
// listed twice, adds nothing more (a twice-listed path counts with its larger size). The
// candidates total, a section's subtotal and a group's total all follow that rule, and so does a
// file that several listed places reach through hard links. Sections that list the same files
// each count them, and say how much they share; the bar's segments give each path to the first
// section that lists it, so they add up to the total.

// One section of the list and its shown groups, in list order.
struct SectionEntry {
    CleanupSection section;
    SectionGroups groups;
    qint64 bytes = 0;        // its groups' items, each path once
    qint64 addedBytes = 0;   // what it adds to the sections before it: its bar segment
    qint64 sharedBytes = 0;  // of bytes, what other sections count too

    friend bool operator==(const SectionEntry&, const SectionEntry&) = default;
};

// What the rows read besides the list.
struct Inputs {
    const EnrichmentEntries& entries;
    const std::set<EnrichmentKey>& analyzingKeys;
    const QSet<FileUrl>& aiDiscoveredURLs;
    // Where the home keeps its caches, for the items' location labels; none: only the Mac's
    // places are labelled.
    const DisplayName::LabelPlaces* labelPlaces = nullptr;
};

// The bytes of a group's items, each path once.
qint64 groupTotal(const CleanupGroup& group);

// Only a group that holds bytes is shown; the items of any other are never selected.
bool holdsBytes(const CleanupGroup& group);

// The groups that hold bytes, in list order.
std::vector<CleanupGroup> shownGroups(const std::vector<CleanupGroup>& groups);

// The whole list when the trimmed text is blank. Else, ignoring case: a group whose shown or
// stored title, or whose localized section title, holds the text is kept whole; any other group
// is kept with only its items whose shown name or path holds the text, and left out when none
// does.
std::vector<CleanupGroup> filteredGroups(const std::vector<CleanupGroup>& groups, const QString& searchText,
                                         const Inputs& inputs);

// The sections of the groups that hold bytes. A section is known by its id (a restored group
// carries the id as its title, a fresh one the label); its title and sort index come from its
// first group. Ordered by sort index, then id. The entries read their groups in list, which
// they keep alive. Given the list's index, their figures are read off it instead of sorting every
// path again.
std::vector<SectionEntry> sections(const SectionGroups::List& list, const ListIndex* index = nullptr);

// The items a section shows, in list order: what its checkbox reads and toggles.
std::vector<ScannableItem> shownItems(const SectionEntry& entry);

// One interactive segment per section entry, in order. Its piece of the bar is what the section
// adds to the sections before it, as sections() worked it out: a path counts in the first section
// that lists it (what a later section lists larger adds the difference), so the pieces add up to
// the bytes of all the entries' items. What the legend reads is the section's own figure and what
// it shares, as its header shows them.
std::vector<StorageSegment> storageSegments(const std::vector<SectionEntry>& sections);

// A group's subtitle: one that counts items is recounted over the items the group holds now;
// any other stays as it is.
QString groupSubtitle(const CleanupGroup& group);

// The group with the greatest total, the first among equals; empty groups included.
// totalAt, when given, tells the total of the group at an index of groups.
std::optional<QString> largestGroupID(const std::vector<CleanupGroup>& groups,
                                      const std::function<qint64(std::size_t index)>& totalAt = {});
std::optional<QString> firstGroupIDInSection(const std::vector<SectionEntry>& sections, const QString& sectionID);
// The first group of the category's probes that holds bytes.
std::optional<QString> groupIDForConsultantCategory(const std::vector<CleanupGroup>& groups, const QString& categoryID);

// A group's id as the registry knows it gets the localized probe title; else its own title.
QString knownTitle(const CleanupGroup& group);

// group may be null: a loose item then reads as "revisar" with no reason.
ResolvedEnrichment resolvedEnrichmentForItem(const ScannableItem& item, const CleanupGroup* group,
                                             const Inputs& inputs);
QString itemDisplayName(const ScannableItem& item, const CleanupGroup& group, const Inputs& inputs);
// The names of the group's items, in order. Items at different paths never share one: a name
// that several would share is followed, for each of them, by the shortest end of its path that
// tells them apart ("Tool · ~/Downloads/Tool-1.2.dmg").
std::vector<QString> itemDisplayNames(const CleanupGroup& group, const Inputs& inputs);
QString groupDisplayTitle(const CleanupGroup& group, const Inputs& inputs);
// Items can raise a group's safety above its baseline, never lower it.
ResolvedEnrichment resolvedEnrichmentForGroup(const CleanupGroup& group, const Inputs& inputs);
// The same without the friendly name: what the group's items decide.
ResolvedEnrichment groupRating(const CleanupGroup& group, const Inputs& inputs);
// groupRating of each group, in list order.
std::vector<ResolvedEnrichment> groupRatings(const std::vector<CleanupGroup>& groups, const Inputs& inputs);

bool isAIRefining(bool isEnriching, bool isReviewing, const std::set<EnrichmentKey>& analyzingKeys);

}  // namespace vessa::Presentation
