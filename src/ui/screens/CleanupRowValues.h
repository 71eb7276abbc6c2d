#pragma once

#include "model/CleanupGroup.h"
#include "ui/components/CleanupGroupRow.h"
#include "ui/components/CleanupItemRow.h"
#include "viewmodels/Presentation.h"

#include <QSet>
#include <vector>

namespace vessa {

class CleanupViewModel;

// The plain values the cleanup rows show, read from the view model.
namespace CleanupRowValues {

// An item the user cannot select by itself: it could only fail at delete.
bool isSelectionDisabled(const ScannableItem& item);

// Rows with only what the selection needs (ids, selected, disabled): enough for a checkbox
// state or a toggle over many items.
std::vector<CleanupItemRow> selectionRows(const std::vector<ScannableItem>& items, const QSet<FileUrl>& selected);

// The checkbox state of a group or section over these items, by the toggle's rule.
TriState selectionState(const std::vector<ScannableItem>& items, const QSet<FileUrl>& selected);
// The same for a shown group or section: over what a search shows while one is active, else
// from the view model's counts of the whole list.
TriState groupSelectionState(const CleanupViewModel& viewModel, const CleanupGroup& group);
TriState sectionSelectionState(const CleanupViewModel& viewModel, const Presentation::SectionEntry& entry);

// Full item rows of one group: names, marks and sizes.
std::vector<CleanupItemRow> itemRows(const CleanupViewModel& viewModel, const CleanupGroup& group);

// The header of one group row.
CleanupGroupRowData groupRow(const CleanupViewModel& viewModel, const CleanupGroup& group);

}  // namespace CleanupRowValues
}  // namespace vessa
