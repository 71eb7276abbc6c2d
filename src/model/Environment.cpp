/*
 * Reads process environment variables on every call, with no caching. One function checks two
 * development-host variables; the other returns the demo-data setting, decoded with the local
 * 8-bit encoding.
 */
#include "model/Environment.h"

#include <cstdlib>
#include <cstring>

namespace vessa {

bool isRunningForPreviewsOrTests()
{
    if (const char* playgrounds = std::getenv("XCODE_RUNNING_FOR_PLAYGROUNDS");
        playgrounds && std::strcmp(playgrounds, "1") == 0) {
        return true;
    }
    return std::getenv("XCTestConfigurationFilePath") != nullptr;
}

std::optional<QString> demoDataMode()
{
    const char* value = std::getenv("VESSA_DEMO_DATA");
    if (value == nullptr) return std::nullopt;
    return QString::fromLocal8Bit(value);
}

}  // namespace vessa
