#pragma once

#include <QEasingCurve>

namespace vessa::Motion {

// The spring the cleanup list moves with (response 0.5 s, damping 0.85), as a duration and a
// curve that settle alike.
inline constexpr int springMs = 350;
inline const QEasingCurve springCurve{QEasingCurve::OutCubic};

// Tests and screenshots switch motion off: every animation then lands at its end value at once.
void setEnabled(bool enabled);
bool isEnabled();
int duration(int milliseconds);

}  // namespace vessa::Motion
