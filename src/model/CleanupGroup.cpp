#include "model/CleanupGroup.h"

#include "model/Paths.h"

namespace vessa {

ScannableItem ScannableItem::atPath(const FileUrl& path, qint64 size, bool isDirectory, EnrichmentKey enrichmentKey,
                                    std::optional<QString> displayLabel)
{
    return ScannableItem{
        path, Paths::lastComponent(path), path, size, isDirectory, std::move(enrichmentKey), std::move(displayLabel)};
}

CleanupGroup CleanupGroup::replacingItems(std::vector<ScannableItem> newItems) const
{
    CleanupGroup copy = *this;
    copy.items = std::move(newItems);
    return copy;
}

}  // namespace vessa
