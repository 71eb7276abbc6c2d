/*
 * Implements relative luminance and contrast ratio over sRGB, alpha compositing, and a search for
 * a darker shade of a colour that white text reads on.
 */
#include "platform/gui/Contrast.h"

#include <QtMath>
#include <algorithm>

namespace vessa::Contrast {
namespace {

double linear(double channel)
{
    // Undoes the sRGB curve: a linear segment up to 0.04045, a power curve above, e.g. 0.5 gives
    // (0.555/1.055)^2.4, about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double luminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ratio(const QColor& a, const QColor& b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    // Order-independent: white (1) on black (0) gives 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor over(const QColor& foreground, const QColor& background)
{
    const QColor fg = foreground.toRgb();
    const QColor bg = background.toRgb();
    const double alpha = fg.alphaF();
    // The background's alpha is ignored and the result is opaque.
    const auto mix = [alpha](double top, double bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(float(mix(fg.redF(), bg.redF())), float(mix(fg.greenF(), bg.greenF())),
                            float(mix(fg.blueF(), bg.blueF())));
}

QColor fillForWhiteText(const QColor& color, double minimum)
{
    if (ratio(Qt::white, color) >= minimum) return color;
    QColor shade = color.toHsl();
    shade.setAlpha(255);
    const QColor white(Qt::white);
    // Lowers HSL lightness (0 to 255) in steps of 2, keeping hue and saturation, and stops at 0
    // even if the ratio is still short.
    while (ratio(white, shade) < minimum && shade.lightness() > 0) {
        shade.setHsl(shade.hslHue(), shade.hslSaturation(), std::max(0, shade.lightness() - 2));
    }
    return shade.toRgb();
}

}  // namespace vessa::Contrast
