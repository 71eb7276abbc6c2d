/*
 * Hands deletion the runner it was given, else one shared system runner.
 */
#include "engine/CleanupTools.h"

#include "probes/SystemCommandRunner.h"

namespace vessa {

const CommandRunning& CleanupTools::commandRunner() const
{
    static const SystemCommandRunner system;
    return runner ? *runner : system;
}

}  // namespace vessa
