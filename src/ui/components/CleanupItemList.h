#pragma once

#include "ui/components/CleanupItemRow.h"

#include <QSet>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <vector>

namespace vessa {

// The item rows of an expanded group, painted rather than built from widgets: a group of ten
// thousand items opens at once and only the rows in sight are drawn. Each row shows a
// checkbox (never mixed), the name shortened in the middle, the discovered-by-model mark, the
// size and, while the pointer is over the row, the reveal button in its always-reserved slot.
// The list never changes a row by itself: it reports clicks and waits for new rows.
class CleanupItemList : public QWidget {
    Q_OBJECT

public:
    explicit CleanupItemList(QWidget* parent = nullptr);

    void setRows(std::vector<CleanupItemRow> rows);
    const std::vector<CleanupItemRow>& rows() const { return rows_; }
    // Marks the rows whose id is in selectedIDs as selected and the others not.
    void showSelection(const QSet<FileUrl>& selectedIDs);

    int rowHeight() const;
    QRect rowRect(int index) const;
    CleanupItemRow::Geometry rowGeometry(int index) const;
    std::optional<int> hoveredRow() const { return hovered_; }
    // The row the keyboard acts on: Up and Down move it, Space toggles its checkbox, Return
    // reveals its item.
    std::optional<int> currentRow() const { return current_; }
    // The name as drawn in the row at its current width.
    QString shownName(int index) const;
    // The safety of the group the rows belong to, as read out with each row.
    void setSafetyText(const QString& text);
    const QString& safetyText() const { return safetyText_; }

    // What a click does, for the keyboard and assistive technology: the checkbox of a row whose
    // selection is enabled, and the reveal button.
    void toggle(int row);
    void reveal(int row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionToggled(const FileUrl& id, bool selected);
    void revealRequested(const FileUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::optional<int> rowAt(int y) const;
    void setHovered(std::optional<int> row);
    void setCurrent(int row);
    int sizeTextWidth(int index) const;
    int indexOf(const FileUrl& id) const;
    void startReplace(const FileUrl& id);

    std::vector<CleanupItemRow> rows_;
    std::optional<int> hovered_;
    std::optional<int> current_;
    QString safetyText_;
    // The row whose checkbox symbol is being replaced after a change of its selection.
    std::optional<FileUrl> replacing_;
    qreal replaceProgress_ = 1;
    QVariantAnimation replace_;
};

}  // namespace vessa
