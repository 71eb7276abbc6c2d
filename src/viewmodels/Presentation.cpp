/*
 * Turns scanned cleanup groups into what the lists show: which groups hold bytes, which survive a
 * search, per-section byte figures, and item and group names and ratings. Sections gather the
 * groups that hold bytes by section id, sorted by sort index then id. Their figures come from a
 * ListIndex when its group count matches the list, and otherwise from GroupConsolidation over the
 * sections' groups. Names start from each item's enrichment entry, and items of one group that
 * share a name get path endings appended. A group's rating takes the highest safety among its
 * items, starting from the group's baseline.
 */
#include "viewmodels/Presentation.h"

#include "engine/GroupConsolidation.h"
#include "model/ConsultantCategory.h"
#include "model/DisplayName.h"
#include "model/LocalizedTitles.h"
#include "probes/ProbeRegistry.h"
#include "probes/ScanProbe.h"
#include "viewmodels/ListIndex.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vessa::Presentation {

namespace {

const QSet<QString>& fixedTitleGroupIDs()
{
    // Groups whose title stays the known title even when they hold a single item; see
    // groupDisplayTitle.
    static const QSet<QString> ids = {QStringLiteral("logs.stale"), QStringLiteral("trash")};
    return ids;
}

bool isKnownGroupID(const QString& id)
{
    // Known ids get a localized probe title in knownTitle, while any other id keeps the group's
    // own title.
    return ProbeRegistry::groupMetadataByID().contains(id);
}

}  // namespace

qint64 groupTotal(const CleanupGroup& group)
{
    // One item is the common case, and it needs no sorting.
    if (group.items.size() == 1) return group.items.front().size;
    // With more items, the sum goes through GroupConsolidation::distinctBytes rather than a plain
    // sum of sizes.
    return GroupConsolidation::distinctBytes(group.items);
}

bool holdsBytes(const CleanupGroup& group)
{
    // The sum of sizes that all have one sign has that sign: only a mix needs the sum itself.
    bool anyPositive = false;
    bool anyOther = false;
    for (const auto& item : group.items) {
        (item.size > 0 ? anyPositive : anyOther) = true;
        // Example: sizes 5 and -2 set both flags on the second item, so the answer comes from
        // groupTotal; sizes 5 and 3 never do and give true at the end.
        if (anyPositive && anyOther) return groupTotal(group) > 0;
    }
    // An empty group, or one whose sizes are all zero or negative, holds no bytes.
    return anyPositive;
}

std::vector<CleanupGroup> shownGroups(const std::vector<CleanupGroup>& groups)
{
    std::vector<CleanupGroup> shown;
    shown.reserve(groups.size());
    for (const auto& group : groups) {
        if (holdsBytes(group)) shown.push_back(group);
    }
    return shown;
}

std::vector<CleanupGroup> filteredGroups(const std::vector<CleanupGroup>& groups, const QString& searchText,
                                         const Inputs& inputs)
{
    const QString needle = searchText.trimmed();
    // A blank or whitespace-only search returns the list unchanged.
    if (needle.isEmpty()) return groups;
    const auto holds = [&needle](const QString& text) { return text.contains(needle, Qt::CaseInsensitive); };
    std::vector<CleanupGroup> kept;
    for (const auto& group : groups) {
        // A match on the group's own title, its display title or its section's title keeps every
        // item of the group.
        if (holds(group.title) || holds(groupDisplayTitle(group, inputs)) ||
            holds(LocalizedTitles::sectionTitle(group.section.id))) {
            kept.push_back(group);
            continue;
        }
        std::vector<ScannableItem> matching;
        for (const auto& item : group.items) {
            // Otherwise only the items whose URL or display name contain the needle stay, compared
            // case-insensitively.
            if (holds(item.url) || holds(itemDisplayName(item, group, inputs))) matching.push_back(item);
        }
        if (matching.empty()) continue;
        // When every item matched, the group is kept as it is instead of being rebuilt.
        kept.push_back(matching.size() == group.items.size() ? group : group.replacingItems(std::move(matching)));
    }
    return kept;
}

namespace {

// The part of a section's own figure that the other sections count too: what its figure, the
// other sections' figure and the figure of all of them tell together.
qint64 sharedPart(qint64 own, qint64 others, qint64 all)
{
    // Example: own 10, others 15, all 20 gives 10 + 15 - 20 = 5, inside [0, 10], so 5. A negative
    // own figure clamps the result to 0.
    return std::clamp<qint64>(own + others - all, 0, std::max<qint64>(0, own));
}

// Which entries count for a section's figure: those of the sections up to it, of it alone, or of
// every other section.
enum class Taken { upTo, own, others };

bool takes(Taken taken, int at, std::size_t level)
{
    switch (taken) {
        case Taken::upTo: return std::size_t(at) <= level;
        case Taken::own: return std::size_t(at) == level;
        case Taken::others: return std::size_t(at) != level;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

// Per way of taking and per level (a section, by its index in the entries), the bytes of the
// entries taken, each path once and each file once, read off the list's index: per run of one
// path, whether it or a listed folder around it counted, the way the index sums a selection.
// All the ways are summed in one walk over the runs.
template <std::size_t ways>
std::array<std::vector<qint64>, ways> levelSums(const ListIndex& index, const std::vector<int>& levelOfGroup,
                                                std::size_t levels, const std::array<Taken, ways>& taking)
{
    std::array<std::vector<qint64>, ways> sums;
    for (auto& sum : sums) sum.assign(levels, 0);
    const auto& items = index.entries();
    const int count = int(items.size());
    const auto levelOf = [&](const ListIndex::Entry& entry) {
        return entry.group < int(levelOfGroup.size()) ? levelOfGroup[std::size_t(entry.group)] : -1;
    };
    // Per way and level, the counted entries whose hard-linked files matter.
    const LinkOverlap& overlap = index.linkOverlap();
    std::array<std::vector<std::vector<int>>, ways> linked;
    // With no hard-linked files anywhere, the per-level lists stay empty and no correction runs.
    for (auto& perLevel : linked) perLevel.resize(overlap.isEmpty() ? 0 : levels);
    // Eight levels at a time, one bit each per run start and way: whether the run or a folder
    // around it counted.
    constexpr std::size_t bits = 8;
    std::array<std::vector<std::uint8_t>, ways> covered;
    for (auto& marks : covered) marks.resize(items.size());
    for (std::size_t first = 0; first < levels; first += bits) {
        const std::size_t last = std::min(levels, first + bits);
        // Coverage belongs to the current batch's bits only, so it starts cleared for each batch.
        for (auto& marks : covered) std::fill(marks.begin(), marks.end(), 0);
        for (int start = 0; start < count;) {
            int end = start + 1;
            while (end < count && items[std::size_t(end)].runStart == start) ++end;
            const int enclosing = items[std::size_t(start)].enclosing;
            for (std::size_t way = 0; way < ways; ++way) {
                std::vector<std::uint8_t>& marks = covered[way];
                // The enclosing run comes earlier in the entries, so its marks for this batch are
                // already set when this run is reached.
                const std::uint8_t around = enclosing >= 0 ? marks[std::size_t(enclosing)] : 0;
                for (std::size_t level = first; level < last; ++level) {
                    // Example: level 10 in the batch starting at 8 uses bit 1 << 2, which is 4.
                    const auto bit = std::uint8_t(1u << (level - first));
                    // The run is sorted by size: the last entry taken is the largest.
                    int largest = -1;
                    for (int i = start; i < end; ++i) {
                        const int at = levelOf(items[std::size_t(i)]);
                        // Entries of groups outside every section have level -1 and are never
                        // taken.
                        if (at >= 0 && takes(taking[way], at, level)) largest = i;
                    }
                    const bool inside = around & bit;
                    // Only the largest taken item of a path counts, and nothing counts under a
                    // folder that already counted.
                    if (largest >= 0 && !inside) {
                        qint64& sum = sums[way][level];
                        sum = GroupConsolidation::addSizes(sum, items[std::size_t(largest)].size);
                        if (overlap.matters(largest)) linked[way][level].push_back(largest);
                    }
                    // Setting the bit even when nothing here was taken, as long as a folder around
                    // it counted, keeps coverage flowing to paths nested further in.
                    if (inside || largest >= 0) marks[std::size_t(start)] |= bit;
                }
            }
            start = end;
        }
    }
    for (std::size_t way = 0; way < ways; ++way) {
        for (std::size_t level = 0; level < linked[way].size(); ++level) {
            // A single linked entry cannot share a file with another, so the correction needs at
            // least two.
            if (linked[way][level].size() > 1) sums[way][level] -= overlap.over(linked[way][level]).countedAgain;
        }
    }
    return sums;
}

// Each section's own bytes, what it adds to the sections before it and what it shares with the
// others, read off the list's index.
void figuresFromIndex(std::vector<SectionEntry>& entries, const std::vector<CleanupGroup>& list, const ListIndex& index)
{
    const std::size_t levels = entries.size();
    std::vector<int> levelOfGroup(list.size(), -1);
    for (std::size_t level = 0; level < levels; ++level) {
        for (const CleanupGroup* group : entries[level].groups.pointers()) {
            // The level is found by the group's offset in list, which holds only because the
            // sections' groups point into that vector.
            levelOfGroup[std::size_t(group - list.data())] = int(level);
        }
    }
    const auto [upTo, own] = levelSums<2>(index, levelOfGroup, levels, {Taken::upTo, Taken::own});
    // The cumulative figure at the last level takes every section, so it is the whole list's
    // total.
    const qint64 all = levels > 0 ? upTo[levels - 1] : 0;
    qint64 owned = 0;
    for (std::size_t level = 0; level < levels; ++level) {
        entries[level].bytes = own[level];
        // Example: cumulative figures 30 then 45 give added bytes 30 and 15.
        entries[level].addedBytes = upTo[level] - (level > 0 ? upTo[level - 1] : 0);
        owned = GroupConsolidation::addSizes(owned, own[level]);
    }
    // Sections that hold nothing in common add up to the whole: only when they add up to more
    // does each one's share need the others' figure.
    if (owned <= all) return;
    // The others figure costs another full walk, so it is computed only when sections overlap.
    const auto [others] = levelSums<1>(index, levelOfGroup, levels, {Taken::others});
    for (std::size_t level = 0; level < levels; ++level) {
        entries[level].sharedBytes = sharedPart(own[level], others[level], all);
    }
}

void figuresBySorting(std::vector<SectionEntry>& entries)
{
    std::vector<std::vector<const CleanupGroup*>> lists;
    lists.reserve(entries.size());
    for (auto& entry : entries) {
        entry.bytes = GroupConsolidation::distinctBytes(entry.groups.pointers());
        lists.push_back(entry.groups.pointers());
    }
    // Added bytes per section in order, each measured against the sections before it.
    const std::vector<qint64> added = GroupConsolidation::addedBytes(lists);
    qint64 all = 0;
    qint64 owned = 0;
    for (std::size_t level = 0; level < entries.size(); ++level) {
        entries[level].addedBytes = added[level];
        // The added figures sum to the total of all sections together.
        all = GroupConsolidation::addSizes(all, added[level]);
        owned = GroupConsolidation::addSizes(owned, entries[level].bytes);
    }
    if (owned <= all) return;
    for (std::size_t level = 0; level < entries.size(); ++level) {
        std::vector<const CleanupGroup*> rest;
        for (std::size_t other = 0; other < entries.size(); ++other) {
            // The rest is every other section's groups, so this path is quadratic in the section
            // count.
            if (other != level) rest.insert(rest.end(), lists[other].begin(), lists[other].end());
        }
        entries[level].sharedBytes = sharedPart(entries[level].bytes, GroupConsolidation::distinctBytes(rest), all);
    }
}

}  // namespace

std::vector<SectionEntry> sections(const SectionGroups::List& list, const ListIndex* index)
{
    std::vector<SectionEntry> entries;
    QHash<QString, std::size_t> entryBySectionID;
    for (std::size_t at = 0; at < list->size(); ++at) {
        const CleanupGroup& group = (*list)[at];
        // Groups that hold no bytes are left out of every section.
        if (!holdsBytes(group)) continue;
        auto found = entryBySectionID.constFind(group.section.id);
        if (found == entryBySectionID.cend()) {
            // One entry per section id, created when the first group of that section is seen.
            found = entryBySectionID.insert(group.section.id, entries.size());
            entries.push_back(SectionEntry{group.section, SectionGroups(list), 0, 0, 0});
        }
        entries[found.value()].groups.append(at);
    }
    // Stable, so sections with equal sort index and id keep their first-seen order.
    std::stable_sort(entries.begin(), entries.end(), [](const SectionEntry& a, const SectionEntry& b) {
        if (a.section.sortIndex != b.section.sortIndex) return a.section.sortIndex < b.section.sortIndex;
        return a.section.id < b.section.id;
    });
    // The index's entries refer to groups by position, so it is used only when its group count
    // matches this list.
    if (index && index->groupCount() == qsizetype(list->size())) {
        figuresFromIndex(entries, *list, *index);
    } else {
        figuresBySorting(entries);
    }
    return entries;
}

std::vector<ScannableItem> shownItems(const SectionEntry& entry)
{
    std::vector<ScannableItem> items;
    // Items are concatenated group by group; an item listed in two groups appears twice.
    for (const auto& group : entry.groups) items.insert(items.end(), group.items.begin(), group.items.end());
    return items;
}

std::vector<StorageSegment> storageSegments(const std::vector<SectionEntry>& sections)
{
    std::vector<StorageSegment> segments;
    segments.reserve(sections.size());
    for (const SectionEntry& entry : sections) {
        const QString& id = entry.section.id;
        // A segment's main value is the section's added bytes, so the segments of all sections add
        // up to the whole total.
        segments.push_back(StorageSegment{id, LocalizedTitles::sectionTitle(id), entry.addedBytes,
                                          CleanupSection::accentColor(id), true, entry.bytes, entry.sharedBytes});
    }
    return segments;
}

QString groupSubtitle(const CleanupGroup& group)
{
    QString digits;
    for (const QChar c : group.subtitle) {
        // Every digit character anywhere in the subtitle is collected, including digits outside
        // ASCII, which are mapped through their digit value.
        if (c.isDigit()) digits += QString::number(c.digitValue());
    }
    bool isNumber = false;
    const qint64 stated = digits.toLongLong(&isNumber);
    GroupMetadata metadata;
    metadata.id = group.id;
    // A subtitle with no digits, too many to parse, or not exactly the item-count text for its
    // stated number is kept as written.
    if (!isNumber || itemCountSubtitle(metadata, stated) != group.subtitle) return group.subtitle;
    // Otherwise it is rebuilt for the group's present item count, e.g. a subtitle stating 12 items
    // for a group now holding 9 becomes the text for 9.
    return itemCountSubtitle(metadata, qint64(group.items.size()));
}

std::optional<QString> largestGroupID(const std::vector<CleanupGroup>& groups,
                                      const std::function<qint64(std::size_t index)>& totalAt)
{
    std::optional<QString> best;
    qint64 bestTotal = 0;
    for (std::size_t index = 0; index < groups.size(); ++index) {
        const CleanupGroup& group = groups[index];
        const qint64 total = totalAt ? totalAt(index) : groupTotal(group);
        // Strictly greater, so the earliest group wins ties; an empty list gives no id.
        if (!best || total > bestTotal) {
            best = group.id;
            bestTotal = total;
        }
    }
    return best;
}

std::optional<QString> firstGroupIDInSection(const std::vector<SectionEntry>& sections, const QString& sectionID)
{
    for (const auto& entry : sections) {
        if (entry.section.id != sectionID) continue;
        // Only the first section with this id is looked at, even when it has no groups.
        if (entry.groups.empty()) return std::nullopt;
        return entry.groups.front().id;
    }
    return std::nullopt;
}

std::optional<QString> groupIDForConsultantCategory(const std::vector<CleanupGroup>& groups, const QString& categoryID)
{
    const auto category = ConsultantCategory::withID(categoryID);
    // An unknown category id gives no group.
    if (!category) return std::nullopt;
    const QSet<QString> probeIDs(category->probeIDs.begin(), category->probeIDs.end());
    for (const auto& group : groups) {
        // The first group in list order that belongs to the category and has a positive total
        // wins.
        if (probeIDs.contains(group.id) && groupTotal(group) > 0) return group.id;
    }
    return std::nullopt;
}

QString knownTitle(const CleanupGroup& group)
{
    return isKnownGroupID(group.id) ? LocalizedTitles::probeTitle(group.id) : group.title;
}

namespace {

// Everything of an item's resolved enrichment but its name, which a group's rating never reads
// and which is the costly part on a list of many thousands of items.
ResolvedEnrichment resolvedRating(const ScannableItem& item, const CleanupGroup* group, const Inputs& inputs,
                                  const EnrichmentEntries::const_iterator& entry)
{
    const bool hasEntry = entry != inputs.entries.end();
    ResolvedEnrichment resolved;
    // Rating comes from the enrichment entry when there is one, then from the group's baseline,
    // and otherwise defaults to revisar with no reason.
    if (hasEntry) {
        resolved.safety = entry->second.safety;
        resolved.reason = entry->second.reason;
    } else if (group) {
        resolved.safety = group->baselineSafety;
        resolved.reason = group->baselineReason;
    } else {
        resolved.safety = Safety::revisar;
    }
    // Only an entry whose source is the model marks the rating as AI-refined.
    resolved.isAIRefined = hasEntry && entry->second.source == EnrichmentSource::model;
    resolved.isAnalyzing = inputs.analyzingKeys.contains(item.enrichmentKey);
    resolved.isAIDiscovered = inputs.aiDiscoveredURLs.contains(item.id);
    return resolved;
}

}  // namespace

ResolvedEnrichment resolvedEnrichmentForItem(const ScannableItem& item, const CleanupGroup* group, const Inputs& inputs)
{
    const auto entry = inputs.entries.find(item.enrichmentKey);
    ResolvedEnrichment resolved = resolvedRating(item, group, inputs, entry);
    resolved.friendlyName = DisplayName::displayTitle(
        item, entry != inputs.entries.end() ? std::optional<QString>(entry->second.friendlyName) : std::nullopt);
    return resolved;
}

QString itemDisplayName(const ScannableItem& item, const CleanupGroup& group, const Inputs& inputs)
{
    // Items of non-cache groups are named by their enrichment.
    if (!group.id.startsWith(QLatin1String("cache."))) {
        return resolvedEnrichmentForItem(item, &group, inputs).friendlyName;
    }
    const QString base = knownTitle(group);
    // A cache group with fewer than two items needs nothing to tell its items apart, so they take
    // the group's title.
    if (group.items.size() < 2) return base;
    static const DisplayName::LabelPlaces noPlaces;
    // Without label places from the inputs, an empty set of places is used.
    const auto label = DisplayName::cacheLocationLabel(item.url, inputs.labelPlaces ? *inputs.labelPlaces : noPlaces);
    // When no location label is found, the item takes the plain group title.
    if (!label) return base;
    return base + QStringLiteral(" \u00B7 ") + *label;
}

namespace {

// The fewest last components that tell the paths (each a different one) apart.
qsizetype distinguishingLength(const QStringList& paths)
{
    qsizetype longest = 0;
    // The number of slashes bounds how many components a path can have.
    for (const QString& path : paths) longest = std::max(longest, path.count(QLatin1Char('/')));
    for (qsizetype count = 1; count <= longest; ++count) {
        QSet<QString> ends;
        for (const QString& path : paths) ends.insert(DisplayName::pathEnd(path, count));
        // The caller deduplicates the paths, so equal counts mean every ending differs.
        if (ends.size() == paths.size()) return count;
    }
    // When no count up to the longest tells them apart, one more than the longest is returned.
    return longest + 1;
}

}  // namespace

std::vector<QString> itemDisplayNames(const CleanupGroup& group, const Inputs& inputs)
{
    std::vector<QString> names;
    names.reserve(group.items.size());
    QHash<QString, std::vector<std::size_t>> sharing;
    for (const auto& item : group.items) {
        QString name = itemDisplayName(item, group, inputs);
        // Names are grouped by text so that each collision can be resolved in one go.
        sharing[name].push_back(names.size());
        names.push_back(std::move(name));
    }
    for (auto shared = sharing.cbegin(); shared != sharing.cend(); ++shared) {
        if (shared.value().size() < 2) continue;
        QStringList paths;
        for (const std::size_t index : shared.value()) paths << group.items[index].url;
        // One path listed twice is one item: its name needs no more.
        paths.removeDuplicates();
        if (paths.size() < 2) continue;
        const qsizetype count = distinguishingLength(paths);
        // Endings are shown relative to the home folder when label places give one.
        const QString home = inputs.labelPlaces ? inputs.labelPlaces->home : QString();
        for (const std::size_t index : shared.value()) {
            // Every item of a colliding name gets the same number of path components, so the
            // endings line up.
            names[index] =
                shared.key() + QStringLiteral(" \u00B7 ") + DisplayName::pathEnd(group.items[index].url, count, home);
        }
    }
    return names;
}

QString groupDisplayTitle(const CleanupGroup& group, const Inputs& inputs)
{
    const bool titledByKind =
        group.id.startsWith(QLatin1String("cache.")) || group.id.startsWith(QLatin1String("project.")) ||
        group.id.startsWith(QLatin1String("docker.")) || group.providerID.rawValue == QLatin1String("docker");
    // Groups titled by their kind, and the fixed-title groups, always take their known title.
    if (titledByKind || fixedTitleGroupIDs().contains(group.id)) return knownTitle(group);
    // A single-item group borrows its item's name; any other group takes its known title.
    if (group.items.size() == 1) return itemDisplayName(group.items.front(), group, inputs);
    return knownTitle(group);
}

ResolvedEnrichment groupRating(const CleanupGroup& group, const Inputs& inputs)
{
    ResolvedEnrichment resolved;
    resolved.safety = group.baselineSafety;
    resolved.reason = group.baselineReason;
    for (const auto& item : group.items) {
        const ResolvedEnrichment itemEnrichment =
            resolvedRating(item, &group, inputs, inputs.entries.find(item.enrichmentKey));
        // Safety values compare as ordered, and only a strictly higher one replaces the rating and
        // brings its reason, so ties keep the earlier reason.
        if (itemEnrichment.safety > resolved.safety) {
            resolved.safety = itemEnrichment.safety;
            resolved.reason = itemEnrichment.reason;
        }
        // Each flag is set for the group when any item sets it.
        resolved.isAIRefined = resolved.isAIRefined || itemEnrichment.isAIRefined;
        resolved.isAnalyzing = resolved.isAnalyzing || itemEnrichment.isAnalyzing;
        resolved.isAIDiscovered = resolved.isAIDiscovered || itemEnrichment.isAIDiscovered;
    }
    return resolved;
}

std::vector<ResolvedEnrichment> groupRatings(const std::vector<CleanupGroup>& groups, const Inputs& inputs)
{
    std::vector<ResolvedEnrichment> ratings;
    ratings.reserve(groups.size());
    for (const auto& group : groups) ratings.push_back(groupRating(group, inputs));
    return ratings;
}

ResolvedEnrichment resolvedEnrichmentForGroup(const CleanupGroup& group, const Inputs& inputs)
{
    ResolvedEnrichment resolved = groupRating(group, inputs);
    // The rating skips names per item; only the group's own title is resolved here.
    resolved.friendlyName = groupDisplayTitle(group, inputs);
    return resolved;
}

bool isAIRefining(bool isEnriching, bool isReviewing, const std::set<EnrichmentKey>& analyzingKeys)
{
    // Refinement is under way while enrichment or review runs or while any key is being analyzed.
    return isEnriching || isReviewing || !analyzingKeys.empty();
}

}  // namespace vessa::Presentation
