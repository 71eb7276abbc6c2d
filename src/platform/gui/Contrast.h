#pragma once

#include <QColor>

// How readable one colour is on another, as the web's accessibility guidelines measure it.
namespace vessa::Contrast {

// Text needs 4.5:1; large text, glyphs and the edges of controls need 3:1.
inline constexpr double text = 4.5;
inline constexpr double largeText = 3.0;

// Relative luminance of the colour's sRGB value, 0 (black) to 1 (white); alpha is ignored.
double luminance(const QColor& color);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ratio(const QColor& a, const QColor& b);
// A see-through colour laid over an opaque background, as it shows on screen.
QColor over(const QColor& foreground, const QColor& background);
// The colour with its lightness lowered just until white text on it reaches minimum: the same
// hue behind a label, dark enough to read.
QColor fillForWhiteText(const QColor& color, double minimum = text);

}  // namespace vessa::Contrast
