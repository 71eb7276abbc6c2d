#include "ai/EnrichmentNaming.h"

#include "model/DisplayName.h"

namespace vessa::EnrichmentNaming {

FileUrl parentURL(const FileUrl& url)
{
    QString path = url;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

QString artifactAwareName(const ScannableItem& item)
{
    return DisplayName::artifactAwareName(item.name, parentURL(item.url));
}

}  // namespace vessa::EnrichmentNaming
