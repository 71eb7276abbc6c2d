#pragma once

#include "model/CleanupGroup.h"
#include "ui/components/CleanupItemRow.h"

#include <vector>

namespace vessa::SelectionToggle {

// The state a group or section checkbox shows: only items whose own checkbox is enabled
// count, since a toggle never selects the others (they could only fail at delete).
TriState state(const std::vector<CleanupItemRow>& items);
// The same rule from the counts: how many items can be selected, and how many of those are.
TriState state(qsizetype selectable, qsizetype selected);

// What a click on that checkbox does: clear every selectable item when all of them are
// selected, else select every one of them.
struct Plan {
    bool select = true;
    std::vector<FileUrl> ids;
};
Plan plan(const std::vector<CleanupItemRow>& items);

}  // namespace vessa::SelectionToggle
