#pragma once

#include <QString>

namespace vessa {

// The ten colours of the palette, named as resources/colors.json names them.
enum class NamedColor {
    VessaInk,
    VessaSlate,
    VessaMuted,
    VessaMutedLight,
    VessaAccentPink,
    VessaAccentPurple,
    VessaAccentCyan,
    VessaAccentGreen,
    VessaWarning,
    VessaDestructive,
};

QString namedColorName(NamedColor color);

}  // namespace vessa
