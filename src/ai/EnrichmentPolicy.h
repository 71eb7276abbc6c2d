#pragma once

#include "model/CleanupGroup.h"

#include <set>
#include <vector>

// Which items the language model may enrich.
namespace vessa::EnrichmentPolicy {

// The keys of every item of the groups whose provider is "discover" (the provider, not the
// group id).
std::set<EnrichmentKey> eligibleKeys(const std::vector<CleanupGroup>& groups);

}  // namespace vessa::EnrichmentPolicy
