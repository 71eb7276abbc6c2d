/*
 * Splits a row's rectangle into its four parts: the checkbox at the leading edge, the reveal slot
 * at the trailing edge, the size text just before that slot, and the name taking what is left.
 * Example: nested row x 0 to 399, size width 50: checkbox at 66, reveal at 364, size at 302, text
 * from 96, 194 wide.
 */
#include "ui/components/CleanupItemRow.h"

namespace vessa {

CleanupItemRow::Geometry CleanupItemRow::geometry(const QRect& row, int sizeTextWidth) const
{
    const int leading = row.left() + (isNested ? nestedLeading : 0);
    const int trailing = row.right() + 1 - (isNested ? nestedTrailing : 0);
    const int top = row.top();
    const int height = row.height();
    Geometry g;
    g.checkbox = QRect(leading, top + (height - checkboxSize) / 2, checkboxSize, checkboxSize);
    g.reveal = QRect(trailing - revealWidth, top, revealWidth, height);
    g.size = QRect(g.reveal.left() - spacing - sizeTextWidth, top, sizeTextWidth, height);
    const int textLeft = g.checkbox.right() + 1 + spacing;
    // The gap before the size is the larger of spacing and minimumGap; a row too narrow for all
    // the parts gets a zero-width text rect rather than a negative one.
    const int textRight = g.size.left() - qMax(spacing, minimumGap);
    g.text = QRect(textLeft, top, qMax(0, textRight - textLeft), height);
    return g;
}

}  // namespace vessa
