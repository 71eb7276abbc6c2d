#include "model/CleanupGroup.h"

#include "model/Paths.h"
#include "model/SharedText.h"

namespace vessa {

ScannableItem ScannableItem::atPath(const FileUrl& path, qint64 size, bool isDirectory, EnrichmentKey enrichmentKey,
                                    std::optional<QString> displayLabel)
{
    // A key most often ends with the path ("url:" and the path): the path and the name then live
    // in the key's characters, one block per item instead of three.
    const FileUrl url = SharedText::asTailOf(enrichmentKey.rawValue, path);
    QString name = url.endsWith(QLatin1Char('/')) ? Paths::lastComponent(url)
                                                  : SharedText::tail(url, url.lastIndexOf(QLatin1Char('/')) + 1);
    return ScannableItem{
        url, std::move(name), url, size, isDirectory, std::move(enrichmentKey), std::move(displayLabel), {}};
}

CleanupGroup CleanupGroup::replacingItems(std::vector<ScannableItem> newItems) const
{
    CleanupGroup copy = *this;
    copy.items = std::move(newItems);
    return copy;
}

}  // namespace vessa
