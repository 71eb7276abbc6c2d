/*
 * Collects the enrichment keys of every item in the groups whose provider id is exactly
 * "discover". The result is a set, so a key shared by items in several groups appears once.
 */
#include "ai/EnrichmentPolicy.h"

namespace vessa::EnrichmentPolicy {

std::set<EnrichmentKey> eligibleKeys(const std::vector<CleanupGroup>& groups)
{
    std::set<EnrichmentKey> keys;
    for (const CleanupGroup& group : groups) {
        // Compares the provider id, not the group id, so a discover-like group id from another
        // provider adds nothing.
        if (group.providerID.rawValue != QLatin1String("discover")) continue;
        for (const ScannableItem& item : group.items) keys.insert(item.enrichmentKey);
    }
    return keys;
}

}  // namespace vessa::EnrichmentPolicy
