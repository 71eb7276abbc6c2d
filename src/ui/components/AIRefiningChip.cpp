/*
 * Styles a thin capsule that shows how many groups are still being refined, and rebuilds its text
 * from the count.
 */
#include "ui/components/AIRefiningChip.h"

#include "model/LocalizedStrings.h"
#include "ui/components/Theme.h"

namespace vessa {

AIRefiningChip::AIRefiningChip(qint64 count, QWidget* parent) : CapsuleLabel(parent)
{
    setObjectName(QStringLiteral("aiRefiningChip"));
    setFont(Theme::font(TextStyle::caption));
    Theme::setTextColor(this, Theme::color(NamedColor::VessaMuted));
    setContentsMargins(10, 5, 10, 5);
    setFill(Theme::material());
    setStroke(Theme::hierarchical(Hierarchy::quaternary), 1);
    // The count is stored before the text is built from it, so count() and the text agree from the
    // start.
    count_ = count;
    setText(LocalizedStrings::chipAiRefining(count));
}

void AIRefiningChip::setCount(qint64 count)
{
    // An unchanged count returns early and leaves the text as it is.
    if (count_ == count) return;
    count_ = count;
    setText(LocalizedStrings::chipAiRefining(count));
}

}  // namespace vessa
