#pragma once

#include "model/CleanupGroup.h"

#include <QWidget>

#include <vector>

namespace vessa {

// Names each segment of a storage bar with its colour dot and its part's figure (and, when the
// part shares files with others, how much it shares), in a grid of as many columns as the width
// allows: each at least 150 pixels, and never narrower than the widest entry. It places its
// entries itself, so that its height follows the column count the width gives.
class StorageLegend : public QWidget {
    Q_OBJECT
public:
    explicit StorageLegend(QWidget* parent = nullptr);

    void setSegments(const std::vector<StorageSegment>& segments);
    int columnCount() const { return columns_; }
    // As many columns of at least the minimum width as fit, and no more than fit the widest entry.
    static int columnsFor(int width, int widestEntry = 0);
    static constexpr int minimumCellWidth = 150;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    int rowHeight() const;

    std::vector<QWidget*> entries_;
    int columns_ = 1;
    int widestEntry_ = 0;  // the natural width of the widest entry
};

}  // namespace vessa
