/*
 * Gives the application's data folder and the folder that holds the standard user-defaults file
 * for places.
 */
#include "platform/StoreFolders.h"

#include "platform/AppSupport.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>

namespace vessa {

QStringList storeFolders(const HomePlaces& places)
{
    return {AppSupport::vessaDirectory(), QFileInfo(UserDefaults::standardFilePath(places)).absolutePath()};
}

}  // namespace vessa
