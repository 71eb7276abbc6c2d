/*
 * Computes a group checkbox's tri-state and its click action from the item rows, skipping every
 * row whose selection is disabled.
 */
#include "ui/components/SelectionToggle.h"

namespace vessa::SelectionToggle {

TriState state(const std::vector<CleanupItemRow>& items)
{
    qsizetype selectable = 0;
    qsizetype selected = 0;
    for (const auto& item : items) {
        if (item.isSelectionDisabled) continue;
        ++selectable;
        if (item.isSelected) ++selected;
    }
    return state(selectable, selected);
}

TriState state(qsizetype selectable, qsizetype selected)
{
    // Zero selected is off even when nothing is selectable, so an empty group shows unchecked.
    // Three of three is on, and one of three is mixed.
    if (selected == 0) return TriState::off;
    return selected == selectable ? TriState::on : TriState::mixed;
}

Plan plan(const std::vector<CleanupItemRow>& items)
{
    Plan result;
    result.select = state(items) != TriState::on;
    for (const auto& item : items) {
        if (!item.isSelectionDisabled) result.ids.push_back(item.id);
    }
    return result;
}

}  // namespace vessa::SelectionToggle
