#pragma once

#include <QString>
#include <optional>

namespace vessa {

// A development host: XCODE_RUNNING_FOR_PLAYGROUNDS is exactly "1", or
// XCTestConfigurationFilePath is present with any value. Read anew at each call.
bool isRunningForPreviewsOrTests();

// VESSA_DEMO_DATA as it stands (the empty value included), or nothing when absent.
std::optional<QString> demoDataMode();

}  // namespace vessa
