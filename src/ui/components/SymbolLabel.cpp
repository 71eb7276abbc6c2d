/*
 * A fixed-size plain-text label that takes its font and glyph text from the shared symbol font,
 * showing symbolName at pixelSize in color.
 */
#include "ui/components/SymbolLabel.h"

#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"

namespace vessa {

SymbolLabel::SymbolLabel(const QString& symbolName, const QColor& color, int pixelSize, QWidget* parent)
    : QLabel(parent), symbolName_(symbolName)
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::symbols().font(pixelSize));
    setText(Theme::symbols().glyph(symbolName));
    Theme::setTextColor(this, color);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace vessa
