#pragma once

#include "model/Safety.h"

class QWidget;

namespace vessa::CleanupBadges {

// The marks a cleanup row places next to its texts.
QWidget* safety(Safety safety, bool isAnalyzing, QWidget* parent);
QWidget* aiDiscovered(QWidget* parent);
QWidget* aiRefined(QWidget* parent);

}  // namespace vessa::CleanupBadges
