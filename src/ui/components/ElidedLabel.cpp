/*
 * Draws one line of plain text, with each line break shown as a single visible symbol, shortened
 * to the current width on every paint. The tooltip holds the whole text only while the text is
 * wider than the widget. It is recomputed on text changes, resizes and font changes. Text and font
 * changes also update the geometry, because the size hint is measured from the font.
 */
#include "ui/components/ElidedLabel.h"

#include <QEvent>
#include <QPainter>

namespace vessa {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), mode_(mode), color_(palette().color(QPalette::WindowText))
{
    // The height is fixed because it is always one line of the current font.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString& text)
{
    text_ = text;
    updateGeometry();
    refreshTooltip();
    update();
}

QString ElidedLabel::shownText() const
{
    // A line break inside outside text would otherwise start a second line out of sight.
    QString line = text_;
    line.replace(QLatin1Char('\n'), QChar(0x21B5));
    line.replace(QLatin1Char('\r'), QChar(0x21B5));
    return fontMetrics().elidedText(line, mode_, width());
}

void ElidedLabel::setTextColor(const QColor& color)
{
    color_ = color;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    // The hint measures the stored text, not shownText, plus one pixel.
    return QSize(fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // The narrowest width leaves room for two ellipsis characters, so a squeezed label still shows
    // the ellipsis.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2, fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(color_);
    painter.setFont(font());
    const Qt::Alignment alignment = Qt::AlignVCenter | Qt::AlignLeading;
    painter.drawText(QRectF(rect()), int(alignment | Qt::TextSingleLine), shownText());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshTooltip();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        refreshTooltip();
    }
}

void ElidedLabel::refreshTooltip()
{
    // Tooltips take rich text, so outside text is escaped first.
    const bool shortened = fontMetrics().horizontalAdvance(text_) > width();
    setToolTip(shortened ? text_.toHtmlEscaped() : QString());
}

}  // namespace vessa
