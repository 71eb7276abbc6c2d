#pragma once

#include <QString>
#include <map>

namespace vessa::LocalizedTitles {

QString probeTitle(const QString& id);
QString probeReason(const QString& id);
QString sectionTitle(const QString& sectionId);
QString consultantCategoryKey(const QString& categoryId);
QString consultantCategoryTitle(const QString& categoryId);
QString consultantCategoryExplanation(const QString& categoryId);

// Category ids whose key the generic camel-casing would get wrong, or that share a key.
const std::map<QString, QString>& consultantCategoryByGroupCategory();

}  // namespace vessa::LocalizedTitles
