/*
 * Builds the muted, plain-text caption shared by every badge kind. The visible text and the
 * accessible name come from separate localization keys, and the fixed size policy stops a layout
 * from stretching it.
 */
#include "ui/components/AIBadge.h"

#include "model/Localization.h"
#include "ui/components/Theme.h"

namespace vessa {

LocalDetailsBadge::LocalDetailsBadge(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(Localization::text(QStringLiteral("chip.localDetails")));
    setFont(Theme::font(TextStyle::caption2));
    Theme::setTextColor(this, Theme::color(NamedColor::VessaMuted));
    setAccessibleName(Localization::text(QStringLiteral("a11y.localDetails")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace vessa
