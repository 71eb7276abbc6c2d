/*
 * Keeps a process-wide atomic switch for animations. duration returns the requested milliseconds
 * while the switch is on and zero while it is off.
 */
#include "ui/components/Motion.h"

#include <atomic>

namespace vessa::Motion {
namespace {
std::atomic<bool> enabled{true};
}

void setEnabled(bool value)
{
    enabled = value;
}

bool isEnabled()
{
    return enabled;
}

int duration(int milliseconds)
{
    return enabled ? milliseconds : 0;
}

}  // namespace vessa::Motion
