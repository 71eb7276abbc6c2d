#pragma once

#include "platform/HomePlaces.h"

#include <QStringList>

namespace vessa {

// The folders Vessa writes its stores to: the application's data folder (scan cache,
// enrichment cache, storage inventory, demoted paths) and the settings folder (user defaults).
// Two starts that share any of them would overwrite each other's files, so the instance lock
// lives in each. Reads the environment: for the composition root and its stand-ins.
QStringList storeFolders(const HomePlaces& places);

}  // namespace vessa
