#include "ui/components/ApplicationStyle.h"

#include "ui/components/Theme.h"
#include "ui/components/TriStateCheckbox.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace vessa {

namespace {

constexpr qreal cornerRadius = 4;

QColor focusColor(const QStyleOption& option)
{
    return option.palette.color(QPalette::Highlight);
}

// A rounded panel: fill, then an outline inside the rectangle, in the focus colour while focused.
void drawPanel(QPainter& painter, const QStyleOption& option, const QColor& fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_Enabled);
    const qreal width = focused ? 2 : 1;
    const QRectF bounds = QRectF(option.rect).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setBrush(fill);
    painter.setPen(QPen(focused ? focusColor(option) : ApplicationStyle::boundaryColor(), width));
    painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.restore();
}

// A label's alignment as its owner set it, and as this style last applied it for the label's
// direction: an alignment that differs from the applied one was set anew by the owner.
const char* const ownAlignment = "vessaOwnAlignment";
const char* const appliedAlignment = "vessaAppliedAlignment";

void alignToLayoutDirection(QLabel& label)
{
    const Qt::Alignment current = label.alignment();
    const QVariant applied = label.property(appliedAlignment);
    const Qt::Alignment own = applied.isValid() && Qt::Alignment(applied.toInt()) == current
                                  ? Qt::Alignment(label.property(ownAlignment).toInt())
                                  : current;
    Qt::Alignment wanted = own;
    const Qt::Alignment horizontal = own & Qt::AlignHorizontal_Mask;
    if (horizontal == Qt::AlignLeft || horizontal == Qt::AlignRight) {
        // Leading and trailing, turned into sides by the layout's direction.
        const bool leading = horizontal == Qt::AlignLeft;
        const bool rightToLeft = label.layoutDirection() == Qt::RightToLeft;
        wanted = (own & ~Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute |
                 (leading != rightToLeft ? Qt::AlignLeft : Qt::AlignRight);
    }
    label.setProperty(ownAlignment, int(own));
    label.setProperty(appliedAlignment, int(wanted));
    if (wanted != current) label.setAlignment(wanted);
}

TriState checkState(const QStyleOption& option)
{
    if (option.state.testFlag(QStyle::State_NoChange)) return TriState::mixed;
    return option.state.testFlag(QStyle::State_On) ? TriState::on : TriState::off;
}

}  // namespace

ApplicationStyle::ApplicationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QColor ApplicationStyle::boundaryColor()
{
    return Theme::hierarchical(Hierarchy::tertiary);
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    switch (element) {
        case PE_IndicatorCheckBox: {
            // The same box as the list's rows, so that a setting and a row read alike.
            painter->save();
            painter->setRenderHint(QPainter::TextAntialiasing);
            const TriState state = checkState(*option);
            TriStateCheckbox::paint(*painter, QRectF(option->rect), state, option->state.testFlag(State_Enabled), state,
                                    1);
            painter->restore();
            return;
        }
        case PE_PanelLineEdit:
            // A field inside a frame of its own (a spin box, a combo box) draws no panel.
            if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
                frame && frame->lineWidth <= 0) {
                painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
                return;
            }
            drawPanel(*painter, *option, option->palette.color(QPalette::Base));
            return;
        case PE_FrameLineEdit: return;  // the panel draws its own outline
        case PE_PanelButtonCommand:
        case PE_PanelButtonTool: {
            if (element == PE_PanelButtonTool && !option->state.testFlag(State_Raised) &&
                !option->state.testFlag(State_Sunken) && !option->state.testFlag(State_On))
                return;  // a flat tool button at rest has no panel: its glyph is the control
            const bool pressed = option->state.testFlag(State_Sunken) || option->state.testFlag(State_On);
            const QColor button = option->palette.color(QPalette::Button);
            drawPanel(*painter, *option, pressed ? option->palette.color(QPalette::Midlight) : button);
            return;
        }
        default: break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ApplicationStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                          const QWidget* widget) const
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control == CC_ScrollBar && slider != nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        // Fusion's handle is a shade off its groove, about 1.6:1: outlined, it shows where in a
        // long text the view is, and that more follows.
        const QRect handle = subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget);
        if (!handle.isEmpty() && slider->minimum != slider->maximum) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(QPen(boundaryColor(), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(handle.adjusted(0, 0, -1, -1));
            painter->restore();
        }
        return;
    }
    if (control != CC_Slider || slider == nullptr || slider->orientation != Qt::Horizontal) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect groove = subControlRect(CC_Slider, option, SC_SliderGroove, widget);
    const QRect handle = subControlRect(CC_Slider, option, SC_SliderHandle, widget);
    const bool enabled = option->state.testFlag(State_Enabled);
    const QColor accent = enabled ? Theme::accent() : boundaryColor();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The track, with the part before the handle in the accent: its start follows the direction.
    constexpr qreal trackHeight = 4;
    const QRectF track(groove.left(), groove.center().y() - trackHeight / 2 + 0.5, groove.width(), trackHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(boundaryColor());
    painter->drawRoundedRect(track, trackHeight / 2, trackHeight / 2);
    const bool fromRight = (slider->direction == Qt::RightToLeft) != slider->upsideDown;
    QRectF filled = track;
    if (fromRight) {
        filled.setLeft(handle.center().x());
    } else {
        filled.setRight(handle.center().x());
    }
    painter->setBrush(accent);
    painter->drawRoundedRect(filled, trackHeight / 2, trackHeight / 2);

    // The handle: a disc in the accent, ringed in the window's colour to stand off the track.
    const qreal diameter = qMin(handle.width(), handle.height()) - 2;
    const QRectF disc(QPointF(handle.center()) - QPointF(diameter / 2, diameter / 2) + QPointF(0.5, 0.5),
                      QSizeF(diameter, diameter));
    painter->setPen(QPen(option->palette.color(QPalette::Window), 2));
    painter->setBrush(accent);
    painter->drawEllipse(disc);
    if (option->state.testFlag(State_HasFocus)) {
        painter->setPen(QPen(focusColor(*option), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(disc.adjusted(-2, -2, 2, 2));
    }
    painter->restore();
}

void ApplicationStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        alignToLayoutDirection(*label);
        label->removeEventFilter(this);
        label->installEventFilter(this);
    }
}

bool ApplicationStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange) {
        if (auto* label = qobject_cast<QLabel*>(watched)) alignToLayoutDirection(*label);
    }
    return QProxyStyle::eventFilter(watched, event);
}

int ApplicationStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight: return TriStateCheckbox::boxSize;
        default: break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace vessa
