/*
 * Small factories for dashboard widgets, each parented to the caller's widget and given an object
 * name. One makes a storage bar 14 pixels high with segments at least 6 wide, one a skeleton
 * placeholder of the same height, and one a row divider.
 */
#include "ui/screens/DashboardParts.h"

#include "ui/components/CleanupRowDivider.h"
#include "ui/components/SkeletonBar.h"
#include "ui/components/StorageBar.h"

namespace vessa::DashboardParts {

QWidget* storageBar(const std::vector<StorageSegment>& segments, QWidget* parent,
                    std::function<void(const QString&)> onSelect)
{
    auto* bar = new StorageBar(parent);
    bar->setObjectName(QStringLiteral("storageBar"));
    bar->setBarHeight(14);
    bar->setMinSegmentWidth(6);
    bar->setSegments(segments);
    // Without a callback the bar gets no selection handler; with one, a chosen segment passes only
    // its id.
    if (onSelect) {
        bar->setOnSelectSegment([onSelect = std::move(onSelect)](const StorageSegment& segment) { onSelect(segment.id); });
    }
    return bar;
}

QWidget* placeholderBar(QWidget* parent)
{
    auto* bar = new SkeletonBar(std::nullopt, 14, 7, parent);
    bar->setObjectName(QStringLiteral("placeholderBar"));
    return bar;
}

QWidget* rowDivider(QWidget* parent)
{
    auto* divider = new CleanupRowDivider(parent);
    divider->setObjectName(QStringLiteral("rowDivider"));
    return divider;
}

}  // namespace vessa::DashboardParts
