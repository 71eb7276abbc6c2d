#pragma once

#include <QColor>

namespace vessa {

enum class Appearance { light, dark };

// VESSA_APPEARANCE ("light" or "dark") when set; otherwise dark exactly when the platform's own
// window colour is dark. Qt 6.4 offers no colour-scheme query, so the window colour stands in.
Appearance preferredAppearance(const QColor& platformWindowColor);

}  // namespace vessa
