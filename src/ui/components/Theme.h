#pragma once

#include "model/NamedColor.h"
#include "platform/gui/Appearance.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLinearGradient>
#include <QString>

class QLabel;
class QPainter;
class QWidget;

namespace vessa {

class ColorPalette;
class SymbolFont;

// The text styles the views name, from largest to smallest. Sizes are logical pixels.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2
};

// Foreground levels: the text colour at falling strength.
enum class Hierarchy { primary, secondary, tertiary, quaternary };

// The look of the application: one appearance at a time, the named colours in it, text
// styles, hierarchical styles, the accent and the brand gradients.
namespace Theme {

// Fusion, our palette for appearance, and the body size as the application font's size (its
// family stays). Needs a QApplication; widgets made afterwards take the new look.
void apply(Appearance appearance);
// The appearance last applied; light until then.
Appearance appearance();

// Read once per process from the resources folder.
const ColorPalette& palette();
const SymbolFont& symbols();

QColor color(NamedColor name);
QColor accent();
QColor hierarchical(Hierarchy level);
// The thin material: the window colour, slightly see-through.
QColor material();

int pixelSize(TextStyle style);
QFont::Weight weight(TextStyle style);
// The application font at style's size and weight; weight overrides the style's own.
QFont font(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight);

// Pink, purple and cyan evenly along the middle of rect from its leading to its trailing edge.
QLinearGradient brandGradient(const QRectF& rect, Qt::LayoutDirection direction);
// Slate to ink from the top-leading to the bottom-trailing corner.
QLinearGradient inkGradient(const QRectF& rect, Qt::LayoutDirection direction);

// The symbol's glyph centred in rect at pixelSize.
void drawSymbol(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& color, qreal pixelSize);

// The symbol as an icon in color, with a Selected pixmap in the palette's highlighted-text
// colour: a list draws a selected row in the highlight colour, where a glyph of the accent
// colour would vanish.
QIcon symbolIcon(const QString& symbolName, const QColor& color, int pixelSize);

// A label of outside or catalog text: always plain text, never rich text.
QLabel* plainLabel(const QString& text, TextStyle style, const QColor& color, QWidget* parent = nullptr);
void setTextColor(QWidget* widget, const QColor& color);

}  // namespace Theme
}  // namespace vessa
