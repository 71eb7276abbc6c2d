#pragma once

#include "engine/CleanupTools.h"
#include "model/CleanupGroup.h"

#include <QString>

#include <optional>

namespace vessa::SimulatorDeletion {

// True for every key that claims to be a simulator's, in any letter case: such an item is never
// removed from the file system.
bool isSimulatorKey(const QString& key);

// The UDID after "simulator:" when it is a canonical UUID (8-4-4-4-12 hexadecimal digits), else nothing.
std::optional<QString> simulatorUDID(const ScannableItem& item);

// Runs the simulator tool's delete; throws SimulatorDeletionError (deleteFailed) naming `item`.
void deleteSimulator(const QString& udid, const CleanupTools& tools, const QString& item);

}  // namespace vessa::SimulatorDeletion
