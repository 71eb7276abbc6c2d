#pragma once

#include <QWidget>

namespace vessa {

// Placeholders that hold the shape of content not there yet, bar for bar. No animation of
// their own, no actions.

// A cleanup group row: checkbox, icon, name and subtitle, size, chevron.
class CleanupGroupRowSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit CleanupGroupRowSkeleton(QWidget* parent = nullptr);
};

// The top of the cleanup list: a section header, then two group rows with a divider between.
class CleanupListSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit CleanupListSkeleton(QWidget* parent = nullptr);
};

// A storage bucket row: icon, title, size, chevron.
class StorageBucketRowSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit StorageBucketRowSkeleton(QWidget* parent = nullptr);
};

// The storage dashboard: title and subtitle, the bar, and four bucket rows with a divider
// between each two.
class StorageDashboardSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit StorageDashboardSkeleton(QWidget* parent = nullptr);
};

}  // namespace vessa
