/*
 * Assembles placeholder rows from SkeletonBars in box layouts, mirroring the real list and
 * dashboard rows bar for bar. The row skeletons can stand alone, and the list and dashboard
 * skeletons compose them. No bar made here shimmers, and each widget expands horizontally at a
 * fixed height.
 */
#include "ui/components/Skeletons.h"

#include "ui/components/CleanupRowDivider.h"
#include "ui/components/SkeletonBar.h"

#include <QBoxLayout>

namespace vessa {
namespace {

// Every bar from this helper has a fixed width. Only the dashboard's storage bar is built directly
// with no width, so that it spans the row.
SkeletonBar* bar(qreal width, qreal height, qreal radius, QWidget* parent)
{
    return new SkeletonBar(width, height, radius, parent);
}

QVBoxLayout* column(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // AlignLeading puts the bars at the start edge, which flips in right-to-left layouts.
    layout->setAlignment(Qt::AlignLeading);
    return layout;
}

}  // namespace

CleanupGroupRowSkeleton::CleanupGroupRowSkeleton(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(14);
    // The 18-pixel square stands in for the checkbox. The header groups the icon and the text with
    // the same 14-pixel spacing the row uses.
    row->addWidget(bar(18, 18, 4, this), 0, Qt::AlignVCenter);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(bar(32, 32, 8, this), 0, Qt::AlignVCenter);
    auto* text = column(3);
    text->addWidget(bar(220, 12, 4, this));
    text->addWidget(bar(72, 10, 4, this));
    header->addLayout(text);
    row->addLayout(header);
    // The stretch pushes the size and chevron bars to the trailing edge.
    row->addStretch(1);
    row->addWidget(bar(52, 10, 4, this), 0, Qt::AlignVCenter);
    row->addWidget(bar(8, 10, 4, this), 0, Qt::AlignVCenter);
}

CleanupListSkeleton::CleanupListSkeleton(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 6);
    header->addWidget(bar(96, 12, 4, this));
    header->addStretch(1);
    layout->addLayout(header);
    // Two group rows with one divider between them.
    layout->addWidget(new CleanupGroupRowSkeleton(this));
    layout->addWidget(new CleanupRowDivider(this));
    layout->addWidget(new CleanupGroupRowSkeleton(this));
}

StorageBucketRowSkeleton::StorageBucketRowSkeleton(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(14);
    row->addWidget(bar(28, 28, 8, this), 0, Qt::AlignVCenter);
    row->addWidget(bar(120, 14, 4, this), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(bar(52, 12, 4, this), 0, Qt::AlignVCenter);
    row->addWidget(bar(8, 12, 4, this), 0, Qt::AlignVCenter);
}

StorageDashboardSkeleton::StorageDashboardSkeleton(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* heading = column(8);
    heading->addWidget(bar(220, 20, 6, this));
    heading->addWidget(bar(180, 12, 4, this));
    layout->addLayout(heading);
    // This full-width bar stands for the storage bar. A radius of 7 is half its height of 14,
    // which makes a capsule.
    layout->addWidget(new SkeletonBar(std::nullopt, 14, 7, this));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    for (int index = 0; index < 4; ++index) {
        rows->addWidget(new StorageBucketRowSkeleton(this));
        // The index check places three dividers between the four rows and none after the last.
        if (index < 3) rows->addWidget(new CleanupRowDivider(this));
    }
    layout->addLayout(rows);
}

}  // namespace vessa
