/*
 * Maps a bucket's id to its accent color by exact comparison; any id other than the five known
 * ones gets the muted color.
 */
#include "model/StorageInventory.h"

namespace vessa {

NamedColor StorageCategoryBucket::accentColor() const
{
    if (id == QLatin1String("applications")) return NamedColor::VessaAccentPurple;
    if (id == QLatin1String("documents")) return NamedColor::VessaAccentCyan;
    if (id == QLatin1String("media")) return NamedColor::VessaAccentPink;
    if (id == QLatin1String("library")) return NamedColor::VessaAccentGreen;
    if (id == QLatin1String("system")) return NamedColor::VessaSlate;
    return NamedColor::VessaMuted;
}

}  // namespace vessa
