#include "ui/screens/CatalogText.h"

#include "model/Localization.h"

namespace vessa::CatalogText {

QString shown(const QString& key)
{
    const QString text = Localization::text(key);
    return text == key ? QString() : text;
}

}  // namespace vessa::CatalogText
