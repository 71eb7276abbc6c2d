#include "ui/components/StorageLegend.h"

#include "probes/ByteCountFormatter.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace vessa {
namespace {

constexpr int columnWidth = 150;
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
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setVerticalSpacing(rowSpacing);
    grid_->setHorizontalSpacing(columnSpacing);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int StorageLegend::columnsFor(int width)
{
    return std::max(1, width / columnWidth);
}

void StorageLegend::setSegments(const std::vector<StorageSegment>& segments)
{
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
        row->addWidget(title, 1);
        auto* size = Theme::plainLabel(sharedByteCountFormatter().string(segment.bytes), TextStyle::caption,
                                       Theme::color(NamedColor::VessaMuted), entry);
        size->setObjectName(QStringLiteral("legendSize"));
        row->addWidget(size);
        entries_.push_back(entry);
    }
    arrange(columnsFor(width()));
    updateGeometry();
}

void StorageLegend::arrange(int columns)
{
    columns_ = columns;
    for (QWidget* entry : entries_) grid_->removeWidget(entry);
    for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        grid_->addWidget(entries_[i], int(i) / columns, int(i) % columns);
    }
    for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
}

int StorageLegend::heightForWidth(int width) const
{
    if (entries_.empty()) return 0;
    const int columns = columnsFor(width);
    const int rows = (int(entries_.size()) + columns - 1) / columns;
    int rowHeight = 0;
    for (QWidget* entry : entries_) rowHeight = std::max(rowHeight, entry->sizeHint().height());
    return rows * rowHeight + (rows - 1) * rowSpacing;
}

QSize StorageLegend::sizeHint() const
{
    const int width = columnWidth * 2 + columnSpacing;
    return QSize(width, heightForWidth(width));
}

void StorageLegend::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int columns = columnsFor(event->size().width());
    if (columns != columns_) {
        arrange(columns);
        updateGeometry();
    }
}

}  // namespace vessa
