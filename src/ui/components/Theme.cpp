/*
 * Keeps the current appearance in file state: apply sets it, and color, hierarchical and material
 * read it, so colours fetched before apply come from the light appearance. The palette and the
 * symbol font are function-local statics loaded from the resources folder on first use. Every text
 * style maps through one metrics table to a pixel size and weight, and fonts keep the application
 * font's other attributes. Hierarchical colours are the ink colour with its alpha scaled per
 * level.
 */
#include "ui/components/Theme.h"

#include "model/Localization.h"
#include "platform/gui/ColorPalette.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/ApplicationStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

namespace vessa::Theme {
namespace {

Appearance currentAppearance = Appearance::light;

struct StyleMetrics {
    int pixelSize;
    QFont::Weight weight;
};

// One table for every text style; points are logical pixels here.
StyleMetrics metrics(TextStyle style)
{
    switch (style) {
        case TextStyle::largeTitle: return {26, QFont::Normal};
        case TextStyle::title: return {22, QFont::Normal};
        case TextStyle::title2: return {18, QFont::Normal};
        case TextStyle::title3: return {16, QFont::Normal};
        case TextStyle::headline: return {13, QFont::DemiBold};
        case TextStyle::body: return {13, QFont::Normal};
        case TextStyle::callout: return {12, QFont::Normal};
        case TextStyle::subheadline: return {12, QFont::Normal};
        case TextStyle::footnote: return {11, QFont::Normal};
        case TextStyle::caption: return {11, QFont::Normal};
        case TextStyle::caption2: return {10, QFont::Normal};
    }
    // Reached only for a value outside the enum; alphaOf falls back the same way.
    return {13, QFont::Normal};
}

double alphaOf(Hierarchy level)
{
    switch (level) {
        case Hierarchy::primary: return 1.0;
        // Secondary is still text (4.5:1 on the window), tertiary still a glyph (3:1).
        case Hierarchy::secondary: return 0.64;
        case Hierarchy::tertiary: return 0.50;
        case Hierarchy::quaternary: return 0.12;
    }
    return 1.0;
}

QColor withAlpha(QColor color, double alpha)
{
    // Scales the colour's existing alpha, so a translucent colour gets fainter still: opaque ink
    // at secondary gives 0.64, and an opaque window colour gives 0.9 for material.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

}  // namespace

void apply(Appearance appearance)
{
    currentAppearance = appearance;
    // QApplication takes ownership of the style and replaces any earlier one.
    QApplication::setStyle(new ApplicationStyle);
    QApplication::setPalette(palette().applicationPalette(appearance));
    QFont font = QApplication::font();
    // The body size is 13 pixels; the application font's family is kept.
    font.setPixelSize(metrics(TextStyle::body).pixelSize);
    QApplication::setFont(font);
}

Appearance appearance()
{
    return currentAppearance;
}

const ColorPalette& palette()
{
    // Loaded on the first call only; later calls return the same palette.
    static const ColorPalette palette =
        ColorPalette::fromFile(Localization::resourcesDirectory() + QStringLiteral("/colors.json"));
    return palette;
}

const SymbolFont& symbols()
{
    static const SymbolFont symbols =
        SymbolFont::load(Localization::resourcesDirectory() + QStringLiteral("/symbols.json"));
    return symbols;
}

QColor color(NamedColor name)
{
    return palette().color(namedColorName(name), currentAppearance);
}

QColor accent()
{
    return color(NamedColor::VessaAccentPurple);
}

QColor hierarchical(Hierarchy level)
{
    return withAlpha(color(NamedColor::VessaInk), alphaOf(level));
}

QColor material()
{
    return withAlpha(palette().applicationPalette(currentAppearance).color(QPalette::Window), 0.9);
}

int pixelSize(TextStyle style)
{
    return metrics(style).pixelSize;
}

QFont::Weight weight(TextStyle style)
{
    return metrics(style).weight;
}

QFont font(TextStyle style)
{
    return font(style, metrics(style).weight);
}

QFont font(TextStyle style, QFont::Weight weight)
{
    // Read at call time, so fonts made after apply carry the application font's family, with the
    // size and weight replaced.
    QFont font = QGuiApplication::font();
    font.setPixelSize(metrics(style).pixelSize);
    font.setWeight(weight);
    return font;
}

QLinearGradient brandGradient(const QRectF& rect, Qt::LayoutDirection direction)
{
    const bool rightToLeft = direction == Qt::RightToLeft;
    const qreal middle = rect.center().y();
    // A horizontal gradient along the vertical middle; in right-to-left the pink end sits at the
    // right.
    QLinearGradient gradient(QPointF(rightToLeft ? rect.right() : rect.left(), middle),
                             QPointF(rightToLeft ? rect.left() : rect.right(), middle));
    gradient.setColorAt(0.0, color(NamedColor::VessaAccentPink));
    gradient.setColorAt(0.5, color(NamedColor::VessaAccentPurple));
    gradient.setColorAt(1.0, color(NamedColor::VessaAccentCyan));
    return gradient;
}

QLinearGradient inkGradient(const QRectF& rect, Qt::LayoutDirection direction)
{
    const bool rightToLeft = direction == Qt::RightToLeft;
    // A diagonal from the leading top corner to the trailing bottom corner.
    QLinearGradient gradient(rightToLeft ? rect.topRight() : rect.topLeft(),
                             rightToLeft ? rect.bottomLeft() : rect.bottomRight());
    gradient.setColorAt(0.0, color(NamedColor::VessaSlate));
    gradient.setColorAt(1.0, color(NamedColor::VessaInk));
    return gradient;
}

void drawSymbol(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& color, qreal pixelSize)
{
    // Saves and restores so the symbol font and pen do not leak into the caller's painting.
    painter.save();
    painter.setFont(symbols().font(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, symbols().glyph(symbolName));
    painter.restore();
}

QIcon symbolIcon(const QString& symbolName, const QColor& color, int pixelSize)
{
    // The palette is read at call time, so icons made before apply keep the earlier colours.
    const QPalette palette = QApplication::palette();
    return symbols().icon(symbolName, color, palette.color(QPalette::HighlightedText),
                          palette.color(QPalette::Disabled, QPalette::WindowText), pixelSize);
}

QLabel* plainLabel(const QString& text, TextStyle style, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain-text format is set before the text, so the text is never parsed as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font(style));
    setTextColor(label, color);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Sets all three text roles so labels, editable text and buttons all take the colour.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

}  // namespace vessa::Theme
