#pragma once

#include "model/CleanupGroup.h"

#include <QString>

// How the enrichment pass and store name an item that no group label covers.
namespace vessa::EnrichmentNaming {

// DisplayName::artifactAwareName of the item's name under its parent folder.
QString artifactAwareName(const ScannableItem& item);

}  // namespace vessa::EnrichmentNaming
