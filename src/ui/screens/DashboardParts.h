#pragma once

#include "model/CleanupGroup.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace vessa::DashboardParts {

// The bar of segments, height 14, minimum segment width 6; onSelect gets an interactive
// segment's id (empty: taps do nothing).
QWidget* storageBar(const std::vector<StorageSegment>& segments, QWidget* parent,
                    std::function<void(const QString&)> onSelect = {});
// The grey bar shown where there is nothing to draw yet: full width, height 14.
QWidget* placeholderBar(QWidget* parent);
// The inset line between rows.
QWidget* rowDivider(QWidget* parent);

}  // namespace vessa::DashboardParts
