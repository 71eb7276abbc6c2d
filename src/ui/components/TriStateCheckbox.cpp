#include "ui/components/TriStateCheckbox.h"

#include "model/Localization.h"
#include "ui/components/Theme.h"

#include <QEvent>
#include <QPainter>

namespace vessa {
namespace {

constexpr int glyphSize = 16;

}  // namespace

TriStateCheckbox::TriStateCheckbox(QWidget* parent) : TriStateCheckbox(TriState::off, true, {}, parent) {}

TriStateCheckbox::TriStateCheckbox(TriState state, bool isEnabled, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action))
{
    setCheckable(false);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setEnabled(isEnabled);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
    state_ = state == TriState::off ? TriState::on : TriState::off;  // so that setState applies
    setState(state);
}

void TriStateCheckbox::setState(TriState state)
{
    if (state_ == state) return;
    state_ = state;
    setAccessibleName(accessibilityText(state_));
    update();
}

QString TriStateCheckbox::symbolName(TriState state)
{
    switch (state) {
        case TriState::off: return QStringLiteral("square");
        case TriState::mixed: return QStringLiteral("minus.square.fill");
        case TriState::on: return QStringLiteral("checkmark.square.fill");
    }
    return QStringLiteral("square");
}

QString TriStateCheckbox::accessibilityText(TriState state)
{
    switch (state) {
        case TriState::off: return Localization::text(QStringLiteral("a11y.notSelected"));
        case TriState::mixed: return Localization::text(QStringLiteral("a11y.partiallySelected"));
        case TriState::on: return Localization::text(QStringLiteral("a11y.selected"));
    }
    return {};
}

QColor TriStateCheckbox::glyphColor() const
{
    if (!isEnabled()) {
        QColor color = Theme::hierarchical(Hierarchy::secondary);
        color.setAlphaF(color.alphaF() * 0.4f);
        return color;
    }
    return state_ == TriState::off ? Theme::hierarchical(Hierarchy::secondary) : Theme::accent();
}

QSize TriStateCheckbox::sizeHint() const
{
    return QSize(glyphSize + 2, glyphSize + 2);
}

void TriStateCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Theme::drawSymbol(painter, QRectF(rect()), symbolName(state_), glyphColor(), glyphSize);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::accent(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

void TriStateCheckbox::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) setAccessibleName(accessibilityText(state_));
}

}  // namespace vessa
