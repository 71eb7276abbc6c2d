/*
 * Keeps the automatic-checks switch in UserDefaults under automaticChecksKey; a key never set, or
 * one holding a value that is not a Bool, reads as off.
 */
#include "platform/Updater.h"

#include "platform/UserDefaults.h"

namespace vessa {

SystemPackagesUpdater::SystemPackagesUpdater(UserDefaults& defaults) : defaults_(defaults) {}

bool SystemPackagesUpdater::automaticallyChecksForUpdates() const
{
    return defaults_.boolValue(QString::fromLatin1(automaticChecksKey)).value_or(false);
}

void SystemPackagesUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    defaults_.setBool(QString::fromLatin1(automaticChecksKey), enabled);
}

}  // namespace vessa
