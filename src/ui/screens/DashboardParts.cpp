#include "ui/screens/DashboardParts.h"

#include "ui/components/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vessa::DashboardParts {

namespace {

class PlaceholderBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(path, Theme::hierarchical(Hierarchy::quaternary));
    }
};

class Divider : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(66, 0, std::max(0, width() - 66 - 20), 1), Theme::hierarchical(Hierarchy::quaternary));
    }
};

}  // namespace

QWidget* storageBar(const std::vector<StorageSegment>& segments, QWidget* parent,
                    std::function<void(const QString&)> onSelect)
{
    (void)segments;
    (void)onSelect;
    return placeholderBar(parent);
}

QWidget* placeholderBar(QWidget* parent)
{
    auto* bar = new PlaceholderBar(parent);
    bar->setObjectName(QStringLiteral("placeholderBar"));
    bar->setFixedHeight(14);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return bar;
}

QWidget* rowDivider(QWidget* parent)
{
    auto* divider = new Divider(parent);
    divider->setObjectName(QStringLiteral("rowDivider"));
    divider->setFixedHeight(1);
    divider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return divider;
}

}  // namespace vessa::DashboardParts
