/*
 * Lays out a sparkles symbol and a localized reviewing label, both in the accent purple, inside
 * the 1-pixel gradient outline of GradientBorder. The fixed size policy makes the chip hug its
 * content.
 */
#include "ui/components/ScanReviewChip.h"

#include "model/Localization.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vessa {

ScanReviewChip::ScanReviewChip(QWidget* parent) : GradientBorder(1, parent)
{
    setObjectName(QStringLiteral("scanReviewChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QColor purple = Theme::color(NamedColor::VessaAccentPurple);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(4);
    auto* sparkles =
        Theme::plainLabel(Theme::symbols().glyph(QStringLiteral("sparkles")), TextStyle::caption2, purple, this);
    // The symbol font is two pixels larger than caption2 text, so the glyph does not look smaller
    // than the label beside it.
    sparkles->setFont(Theme::symbols().font(Theme::pixelSize(TextStyle::caption2) + 2));
    text_ = Theme::plainLabel(Localization::text(QStringLiteral("chip.aiReviewing")), TextStyle::caption, purple, this);
    text_->setFont(Theme::font(TextStyle::caption, QFont::Medium));
    layout->addWidget(sparkles);
    layout->addWidget(text_);
}

}  // namespace vessa
