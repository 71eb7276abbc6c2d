/*
 * Turns view model state into the plain values the cleanup list's group and item rows show. It
 * also gives the checkbox states and the selection-only rows that SelectionToggle works on.
 * Selection state is counted over the items only while a search is active. Otherwise it comes from
 * the view model's per-group and per-section counts, so no item list is walked.
 */
#include "ui/screens/CleanupRowValues.h"

#include "probes/ProbeRegistry.h"
#include "ui/components/SelectionToggle.h"
#include "ui/components/Theme.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/Selection.h"

namespace vessa::CleanupRowValues {

bool isSelectionDisabled(const ScannableItem& item)
{
    // Delegates to Selection, so rows, checkbox states and toggles all share one rule.
    return Selection::isSelectionDisabled(item);
}

std::vector<CleanupItemRow> selectionRows(const std::vector<ScannableItem>& items, const QSet<FileUrl>& selected)
{
    std::vector<CleanupItemRow> rows;
    rows.reserve(items.size());
    for (const auto& item : items) {
        CleanupItemRow row;
        row.id = item.id;
        // A disabled item still gets a row, and its selected flag follows the set all the same.
        row.isSelected = selected.contains(item.id);
        row.isSelectionDisabled = isSelectionDisabled(item);
        rows.push_back(std::move(row));
    }
    return rows;
}

TriState selectionState(const std::vector<ScannableItem>& items, const QSet<FileUrl>& selected)
{
    // Disabled items count as neither selectable nor chosen. Example: three items, one disabled
    // and one selected, give SelectionToggle::state(2, 1).
    qsizetype selectable = 0;
    qsizetype chosen = 0;
    for (const auto& item : items) {
        if (isSelectionDisabled(item)) continue;
        ++selectable;
        if (selected.contains(item.id)) ++chosen;
    }
    return SelectionToggle::state(selectable, chosen);
}

namespace {

bool isSearching(const CleanupViewModel& viewModel)
{
    // A search of only whitespace counts as no search.
    return !viewModel.searchText().trimmed().isEmpty();
}

}  // namespace

TriState groupSelectionState(const CleanupViewModel& viewModel, const CleanupGroup& group)
{
    if (isSearching(viewModel)) return selectionState(group.items, viewModel.selectedItemIDs());
    const auto count = viewModel.groupSelectionCount(group.id);
    return SelectionToggle::state(count.selectable, count.selected);
}

TriState sectionSelectionState(const CleanupViewModel& viewModel, const Presentation::SectionEntry& entry)
{
    if (isSearching(viewModel)) return selectionState(Presentation::shownItems(entry), viewModel.selectedItemIDs());
    const auto count = viewModel.sectionSelectionCount(entry.section.id);
    return SelectionToggle::state(count.selectable, count.selected);
}

std::vector<CleanupItemRow> itemRows(const CleanupViewModel& viewModel, const CleanupGroup& group)
{
    std::vector<CleanupItemRow> rows;
    rows.reserve(group.items.size());
    const auto& selected = viewModel.selectedItemIDs();
    const auto& discovered = viewModel.aiDiscoveredURLs();
    // names is read by the item's index, so it must hold one name per item, in the items' order.
    std::vector<QString> names = viewModel.itemDisplayNames(group);
    for (std::size_t index = 0; index < group.items.size(); ++index) {
        const ScannableItem& item = group.items[index];
        CleanupItemRow row;
        row.id = item.id;
        row.name = std::move(names[index]);
        row.url = item.url;
        row.size = item.size;
        // The one mark of the resolved enrichment a row shows, read without resolving the name
        // again.
        row.isAIDiscovered = discovered.contains(item.id);
        row.isSelectionDisabled = isSelectionDisabled(item);
        // Every item row is marked nested under its group.
        row.isNested = true;
        row.isSelected = selected.contains(item.id);
        rows.push_back(std::move(row));
    }
    return rows;
}

CleanupGroupRowData groupRow(const CleanupViewModel& viewModel, const CleanupGroup& group)
{
    const ResolvedEnrichment resolved = viewModel.resolvedEnrichmentForGroup(group);
    CleanupGroupRowData data;
    data.id = group.id;
    data.title = resolved.friendlyName;
    const auto& metadata = ProbeRegistry::groupMetadataByID();
    const auto known = metadata.find(group.id);
    // A group id known to the probe registry takes the registry's icon over the group's own.
    data.icon = known != metadata.end() ? known->second.icon : group.icon;
    data.accent = Theme::color(CleanupSection::accentColor(group.section.id));
    data.subtitle = Presentation::groupSubtitle(group);
    data.safety = resolved.safety;
    data.isAnalyzing = resolved.isAnalyzing;
    data.isAIDiscovered = resolved.isAIDiscovered;
    data.isAIRefined = resolved.isAIRefined;
    // The total comes from the view model's groupTotal, not from summing the items here.
    data.totalBytes = viewModel.groupTotal(group);
    data.selection = groupSelectionState(viewModel, group);
    return data;
}

}  // namespace vessa::CleanupRowValues
