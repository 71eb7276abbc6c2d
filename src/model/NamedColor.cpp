/*
 * Maps each palette colour to the name it is looked up by, which is the enumerator's own spelling.
 * A value outside the ten enumerators falls through to the muted colour's name.
 */
#include "model/NamedColor.h"

namespace vessa {

QString namedColorName(NamedColor color)
{
    switch (color) {
        case NamedColor::VessaInk: return QStringLiteral("VessaInk");
        case NamedColor::VessaSlate: return QStringLiteral("VessaSlate");
        case NamedColor::VessaMuted: return QStringLiteral("VessaMuted");
        case NamedColor::VessaMutedLight: return QStringLiteral("VessaMutedLight");
        case NamedColor::VessaAccentPink: return QStringLiteral("VessaAccentPink");
        case NamedColor::VessaAccentPurple: return QStringLiteral("VessaAccentPurple");
        case NamedColor::VessaAccentCyan: return QStringLiteral("VessaAccentCyan");
        case NamedColor::VessaAccentGreen: return QStringLiteral("VessaAccentGreen");
        case NamedColor::VessaWarning: return QStringLiteral("VessaWarning");
        case NamedColor::VessaDestructive: return QStringLiteral("VessaDestructive");
    }
    // Only a value cast into the enum outside its cases reaches here, and it then draws as
    // VessaMuted.
    return QStringLiteral("VessaMuted");
}

}  // namespace vessa
