#include "ui/components/ElidedLabel.h"

#include "ui/components/PlainText.h"

#include <QResizeEvent>

namespace vessa {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    if (text == fullText_ && !QLabel::text().isNull()) return;
    fullText_ = text;
    refresh();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize ElidedLabel::sizeHint() const
{
    const QString shown = PlainText::oneLine(fullText_);
    return QSize(fontMetrics().horizontalAdvance(shown) + 2, QLabel::sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh()
{
    setText(fontMetrics().elidedText(PlainText::oneLine(fullText_), mode_, qMax(0, contentsRect().width())));
}

}  // namespace vessa
