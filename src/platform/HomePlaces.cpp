/*
 * Derives the home and application folders from one home path; fromEnvironment feeds it Qt's home
 * path.
 */
#include "platform/HomePlaces.h"

#include <QDir>

namespace vessa {

HomePlaces HomePlaces::at(const QString& homeFolder)
{
    HomePlaces places;
    places.home = homeFolder.isEmpty() ? QString() : QDir::cleanPath(homeFolder);
    places.applicationFolders = {QStringLiteral("/Applications")};
    if (!places.home.isEmpty() && places.home != QLatin1String("/"))
        places.applicationFolders.append(places.home + QStringLiteral("/Applications"));
    return places;
}

HomePlaces HomePlaces::fromEnvironment()
{
    return at(QDir::homePath());
}

}  // namespace vessa
