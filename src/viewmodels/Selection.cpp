/*
 * Decides which listed items start selected or get re-decided, working only from the groups, their
 * items and the stored enrichment entries; nothing here changes a selection itself. Each item's
 * rating comes from resolvedSafety. defaultSelection, validationSelection and reselection share
 * one rule: only groups that hold bytes count, and only items rated "seguro" are picked.
 * selectionState and toggleSelects together give a section's checkbox its look and what a click on
 * it does.
 */
#include "viewmodels/Selection.h"

#include "viewmodels/Presentation.h"

namespace vessa::Selection {

bool isSelectionDisabled(const ScannableItem& item)
{
    // The whole raw key must match; any other key text leaves the item selectable.
    return item.enrichmentKey.rawValue == QLatin1String("docker:unsupported");
}

Safety resolvedSafety(const ScannableItem& item, const CleanupGroup& group, const EnrichmentEntries& entries)
{
    // A stored entry wins over the baseline in either direction: a "revisar" entry on a "seguro"
    // group keeps that item out of the default selection.
    const auto entry = entries.find(item.enrichmentKey);
    return entry != entries.end() ? entry->second.safety : group.baselineSafety;
}

namespace {

void appendSafeItems(const CleanupGroup& group, const EnrichmentEntries& entries, std::vector<FileUrl>& ids)
{
    // A group holding no bytes adds nothing, whatever its items are rated.
    if (!Presentation::holdsBytes(group)) return;
    for (const auto& item : group.items) {
        if (resolvedSafety(item, group, entries) == Safety::seguro) ids.push_back(item.id);
    }
}

}  // namespace

std::vector<FileUrl> defaultSelection(const std::vector<CleanupGroup>& groups, const EnrichmentEntries& entries)
{
    std::vector<FileUrl> ids;
    for (const auto& group : groups) appendSafeItems(group, entries, ids);
    return ids;
}

std::vector<FileUrl> validationSelection(const std::vector<CleanupGroup>& groups, const QSet<QString>& previousGroupIDs,
                                         const EnrichmentEntries& entries)
{
    std::vector<FileUrl> ids;
    for (const auto& group : groups) {
        // Groups listed before are skipped whole, so what the user chose in them is left to stand;
        // new groups add their ids in list order.
        if (!previousGroupIDs.contains(group.id)) appendSafeItems(group, entries, ids);
    }
    return ids;
}

std::vector<ScannableItem> itemsInSection(const std::vector<CleanupGroup>& groups, const QString& sectionID)
{
    std::vector<ScannableItem> items;
    for (const auto& group : groups) {
        if (group.section.id == sectionID) items.insert(items.end(), group.items.begin(), group.items.end());
    }
    return items;
}

TriState selectionState(const std::vector<ScannableItem>& items, const QSet<FileUrl>& selected)
{
    // An empty set reads as off, so toggleSelects then answers select.
    if (items.empty()) return TriState::off;
    std::size_t count = 0;
    for (const auto& item : items) {
        if (selected.contains(item.id)) ++count;
    }
    if (count == 0) return TriState::off;
    // The count is compared with items.size(): three items with two of their ids selected give
    // mixed, and with all three give on.
    return count == items.size() ? TriState::on : TriState::mixed;
}

bool toggleSelects(TriState state)
{
    return state != TriState::on;
}

std::vector<Decision> reselection(const std::vector<CleanupGroup>& groups, const std::set<EnrichmentKey>& keys,
                                  const QSet<FileUrl>& userOverridden, const EnrichmentEntries& entries)
{
    std::vector<Decision> decisions;
    // With no keys no item can match, so the walk is skipped.
    if (keys.empty()) return decisions;
    for (const auto& group : groups) {
        if (!Presentation::holdsBytes(group)) continue;
        for (const auto& item : group.items) {
            // A decision is emitted even when it would not change the item's current state.
            if (!keys.contains(item.enrichmentKey) || userOverridden.contains(item.id)) continue;
            decisions.emplace_back(item.id, resolvedSafety(item, group, entries) == Safety::seguro);
        }
    }
    return decisions;
}

bool reviewedItemIsReselected(const std::vector<CleanupGroup>& groups, const GroupMetadata& metadata)
{
    for (const auto& group : groups) {
        // The first group with that id decides; a later group with the same id is never looked at.
        if (group.id == metadata.id) return group.baselineSafety == Safety::seguro;
    }
    return false;
}

}  // namespace vessa::Selection
