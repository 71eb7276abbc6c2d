/*
 * Promotes or reclassifies reviewed items by path alone. The path is standardized and lowercased,
 * then matched against a table of path fragments that maps each fragment set to a cleanup group
 * id. The group's metadata comes from a lookup, by default the probe registry. The result is a
 * patch moving the item there, or nothing, and a list is split into patched items and those left
 * for the model.
 */
#include "ai/ReviewPromotionHeuristics.h"

#include "model/Paths.h"
#include "probes/ProbeRegistry.h"

namespace vessa::ReviewPromotionHeuristics {

const std::vector<CategoryRow>& categoryTable()
{
    // A leading slash ties a fragment to the start of a path component, a trailing one to its end;
    // "/library/logs/" thus needs something inside the Logs folder, not the folder itself.
    static const std::vector<CategoryRow> table = {
        {"logs.stale", {"/library/logs/"}},
        {"trash", {"/.trash/"}},
        {"cache.homebrew", {"/library/caches/homebrew", "var/homebrew/cache", "var/homebrew/caches"}},
        {"cache.swiftpm", {"/library/caches/org.swift.swiftpm"}},
        {"cache.jetbrains", {"/library/caches/jetbrains"}},
        {"cache.cocoapods", {"/library/caches/cocoapods"}},
        {"cache.maven", {"/.m2/repository"}},
        {"cache.npm", {"/.npm/_cacache", "/.npm/"}},
        {"cache.pnpm", {"/library/pnpm/", ".pnpm-store"}},
        {"cache.yarn", {"/library/caches/yarn"}},
        {"cache.pip", {"/library/caches/pip"}},
        {"cache.poetry", {"/.cache/pypoetry", "/library/caches/pypoetry"}},
        {"cache.gradle", {"/.gradle/caches"}},
        {"cache.cargo", {"/.cargo/registry", "/.cargo/git"}},
        {"cache.go", {"/library/caches/go-build", "/go/pkg/mod"}},
        {"cache.uv", {"/.cache/uv", "/.local/share/uv/cache"}},
        {"cache.bun", {"/.bun/install/cache"}},
        {"cache.nuget", {"/.nuget/packages"}},
    };
    return table;
}

GroupMetadataLookup registryGroupMetadata()
{
    // The lambda reads the registry on each call and returns a copy of the metadata.
    return [](const QString& id) -> std::optional<GroupMetadata> {
        const auto& table = ProbeRegistry::groupMetadataByID();
        const auto found = table.find(id);
        if (found == table.end()) return std::nullopt;
        return found->second;
    };
}

std::optional<QString> reviewCategoryForPath(const QString& path)
{
    // QString::toLower follows the Unicode case tables, not only ASCII.
    const QString lowered = Paths::standardize(path).toLower();
    for (const CategoryRow& row : categoryTable()) {
        for (const char* fragment : row.fragments) {
            // This is a plain substring test, so "/Users/x/Library/Caches/Homebrew/foo" lowers to
            // a path containing "/library/caches/homebrew" and gives "cache.homebrew".
            if (lowered.contains(QLatin1String(fragment))) return QString::fromLatin1(row.groupID);
        }
    }
    return std::nullopt;
}

std::optional<ReviewPatch> heuristicReviewPatch(const PendingReviewItem& item, const GroupMetadataLookup& lookup)
{
    const std::optional<QString> category = reviewCategoryForPath(item.path);
    if (!category) return std::nullopt;
    std::optional<GroupMetadata> metadata = lookup(*category);
    // A category with no registry entry produces no patch, and the item goes to the model instead.
    if (!metadata) return std::nullopt;
    ScannableItem reviewed = ReviewPatch::reviewedItem(item.url, item.size, item.isDirectory);
    // The item is reclassified only when it sits in a different group. When it has no group, or
    // already sits in the matched group, it is promoted.
    if (item.currentGroupID && *item.currentGroupID != *category) {
        return ReviewPatch::reclassify(std::move(reviewed), *item.currentGroupID, std::move(*metadata));
    }
    return ReviewPatch::promote(std::move(reviewed), std::move(*metadata));
}

std::pair<std::vector<ReviewPatch>, std::vector<PendingReviewItem>> partitionPendingReviewItems(
    const std::vector<PendingReviewItem>& items, const GroupMetadataLookup& lookup)
{
    std::pair<std::vector<ReviewPatch>, std::vector<PendingReviewItem>> split;
    for (const PendingReviewItem& item : items) {
        if (std::optional<ReviewPatch> patch = heuristicReviewPatch(item, lookup)) {
            split.first.push_back(std::move(*patch));
        } else {
            // Items without a patch are copied in their input order for the model pass.
            split.second.push_back(item);
        }
    }
    return split;
}

}  // namespace vessa::ReviewPromotionHeuristics
