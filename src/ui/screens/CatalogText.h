#pragma once

#include <QString>

namespace vessa::CatalogText {

// The catalog's text for key, or an empty text when the catalog has no entry: a key is an
// identifier, never something to show.
QString shown(const QString& key);

}  // namespace vessa::CatalogText
