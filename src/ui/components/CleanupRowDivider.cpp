/*
 * Draws a one-pixel horizontal line inset from both ends, and keeps the leading and trailing
 * insets on the correct physical sides whenever the layout direction changes.
 */
#include "ui/components/CleanupRowDivider.h"

#include "ui/components/Theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>

namespace vessa {

CleanupRowDivider::CleanupRowDivider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("dividerLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    line->setFixedHeight(1);
    Theme::setTextColor(line, Theme::hierarchical(Hierarchy::quaternary));
    layout->addWidget(line);
    placeInsets();
}

void CleanupRowDivider::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Contents margins are physical, so they must be placed again after a direction change.
    if (event->type() == QEvent::LayoutDirectionChange) placeInsets();
}

void CleanupRowDivider::placeInsets()
{
    // Layout margins are left and right, not leading and trailing: mirrored here.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Example: in a right-to-left layout the left margin is 20 and the right margin is 66.
    layout()->setContentsMargins(rightToLeft ? trailingInset : leadingInset, 0,
                                 rightToLeft ? leadingInset : trailingInset, 0);
}

}  // namespace vessa
