/*
 * Builds an item's fallback display name by passing its name, its parent folder's path and its
 * kind to DisplayName::artifactAwareName.
 */
#include "ai/EnrichmentNaming.h"

#include "model/DisplayName.h"
#include "model/Paths.h"

namespace vessa::EnrichmentNaming {

QString artifactAwareName(const ScannableItem& item)
{
    return DisplayName::artifactAwareName(item.name, Paths::parentPath(item.url), DisplayName::kindOf(item));
}

}  // namespace vessa::EnrichmentNaming
