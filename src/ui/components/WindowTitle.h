#pragma once

#include <QString>

namespace vessa::WindowTitle {

// "<page> — <application>", the one pattern of every window and screen title in both
// languages. Ending in the application's name, the title is also left whole by the platform,
// which otherwise appends that name itself.
QString of(const QString& page);

}  // namespace vessa::WindowTitle
