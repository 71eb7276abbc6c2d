/*
 * Takes VESSA_APPEARANCE, ignoring case and surrounding spaces, when it is light or dark;
 * otherwise dark when the window colour's lightness is below half.
 */
#include "platform/gui/Appearance.h"

#include <QString>

#include <cstdlib>

namespace vessa {

Appearance preferredAppearance(const QColor& platformWindowColor)
{
    const QString chosen = QString::fromLocal8Bit(std::getenv("VESSA_APPEARANCE")).trimmed().toLower();
    if (chosen == QLatin1String("light")) return Appearance::light;
    if (chosen == QLatin1String("dark")) return Appearance::dark;
    return platformWindowColor.lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

}  // namespace vessa
