/*
 * Builds one row widget per bar segment and places the rows itself in a grid. Each row holds a
 * dot, an elided title, the formatted figure and, for a segment with shared bytes, a shares note.
 * setSegments rebuilds the rows, measures the widest natural row width and arranges them. arrange
 * and heightForWidth both go through columnsFor, so the laid-out column count and the reported
 * height agree. resizeEvent re-arranges on every resize but asks the parent layout for new
 * geometry only when the column count changes, because the height depends on width only through
 * that count.
 */
#include "ui/components/StorageLegend.h"

#include "model/LocalizedStrings.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace vessa {
namespace {

constexpr int rowSpacing = 6;
constexpr int columnSpacing = 8;

class Dot final : public QWidget {
public:
    Dot(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_;
};

}  // namespace

StorageLegend::StorageLegend(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int StorageLegend::columnsFor(int width, int widestEntry)
{
    // n columns need n*widest + (n-1)*spacing, so adding one spacing to the width makes the
    // division exact. For example, width 500 and widest 160 give 508/168 = 3. With widest 0 the
    // divisor is 8, so the 150-pixel minimum decides.
    const int fitting = (width + columnSpacing) / (std::max(0, widestEntry) + columnSpacing);
    // Always at least one column, even when the width is below 150 or zero; for example, width 100
    // gives 0, which becomes 1.
    return std::max(1, std::min(width / minimumCellWidth, fitting));
}

void StorageLegend::setSegments(const std::vector<StorageSegment>& segments)
{
    // Each row owns its dot and labels as children, so deleting the row removes them too.
    for (QWidget* entry : entries_) delete entry;
    entries_.clear();
    for (const auto& segment : segments) {
        auto* entry = new QWidget(this);
        entry->setObjectName(QStringLiteral("legendEntry"));
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new Dot(Theme::color(segment.color), entry));
        auto* title = new ElidedLabel(segment.title, Qt::ElideRight, entry);
        title->setObjectName(QStringLiteral("legendTitle"));
        title->setFont(Theme::font(TextStyle::caption));
        title->setTextColor(Theme::hierarchical(Hierarchy::primary));
        row->addWidget(title);
        auto* size = Theme::plainLabel(sharedByteCountFormatter().string(segment.figure()), TextStyle::caption,
                                       Theme::color(NamedColor::VessaMuted), entry);
        size->setObjectName(QStringLiteral("legendSize"));
        row->addWidget(size);
        if (segment.sharedBytes > 0) {
            // Parts that hold the same files each count them: the note says why they add up to more.
            const QString shared = sharedByteCountFormatter().string(segment.sharedBytes);
            auto* note = Theme::plainLabel(QStringLiteral("\u00B7 ") + LocalizedStrings::figureShares(shared),
                                           TextStyle::caption, Theme::color(NamedColor::VessaMuted), entry);
            note->setObjectName(QStringLiteral("legendShares"));
            row->addWidget(note);
            entry->setToolTip(LocalizedStrings::figureSharesHelp(shared));
            entry->setAccessibleDescription(entry->toolTip());
        }
        row->addStretch(1);
        // Children added to a widget that is already shown stay hidden until shown explicitly.
        entry->setVisible(true);
        entries_.push_back(entry);
    }
    // A name shortened while a wider grid had room reads as a different name.
    widestEntry_ = 0;
    for (QWidget* entry : entries_) widestEntry_ = std::max(widestEntry_, entry->sizeHint().width());
    arrange();
    // The height for a given width may have changed, so the parent layout must ask again.
    updateGeometry();
}

int StorageLegend::rowHeight() const
{
    int height = 0;
    for (QWidget* entry : entries_) height = std::max(height, entry->sizeHint().height());
    return height;
}

void StorageLegend::arrange()
{
    columns_ = columnsFor(width(), widestEntry_);
    // Width 500 with 3 columns leaves (500 - 16) / 3 = 161 pixels per cell.
    const int cellWidth = std::max(0, (width() - (columns_ - 1) * columnSpacing) / columns_);
    const int height = rowHeight();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Entries fill row by row; in right-to-left the x is mirrored, so the first entry sits at
        // the right edge.
        const int column = int(i) % columns_;
        const int row = int(i) / columns_;
        const int x = column * (cellWidth + columnSpacing);
        entries_[i]->setGeometry(rightToLeft ? width() - x - cellWidth : x, row * (height + rowSpacing), cellWidth,
                                 height);
    }
}

int StorageLegend::heightForWidth(int width) const
{
    // An empty legend takes no height; otherwise zero rows would still subtract one spacing.
    if (entries_.empty()) return 0;
    const int columns = columnsFor(width, widestEntry_);
    // Ceiling division: 5 entries in 2 columns make 3 rows.
    const int rows = (int(entries_.size()) + columns - 1) / columns;
    // For example, 3 rows of height 20 with spacing 6 give 72.
    return rows * rowHeight() + (rows - 1) * rowSpacing;
}

QSize StorageLegend::sizeHint() const
{
    // The preferred width is two columns of the wider of 150 and the widest row; widest 120 gives
    // 308.
    const int width = std::max(minimumCellWidth, widestEntry_) * 2 + columnSpacing;
    return QSize(width, heightForWidth(width));
}

QSize StorageLegend::minimumSizeHint() const
{
    // The width may shrink to nothing, while the height is still the one at the preferred
    // two-column width.
    return QSize(0, heightForWidth(std::max(minimumCellWidth, widestEntry_) * 2 + columnSpacing));
}

void StorageLegend::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int before = columns_;
    arrange();
    if (columns_ != before) updateGeometry();
}

}  // namespace vessa
