#pragma once

#include <QString>

namespace vessa::test {

// The file-index query for folders named name.
inline QString folderQuery(const QString& name)
{
    return QStringLiteral("kMDItemFSName == '") + name + QStringLiteral("' && kMDItemContentType == 'public.folder'");
}

// The file-index query for anything named name.
inline QString nameQuery(const QString& name)
{
    return QStringLiteral("kMDItemFSName == '") + name + QLatin1Char('\'');
}

}  // namespace vessa::test
