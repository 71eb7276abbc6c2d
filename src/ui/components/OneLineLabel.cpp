/*
 * Keeps the full text and shows its escaped one-line form, shortened to the current contents
 * width. The shown text is recomputed on every resize and every new text, and the size hint is
 * measured from the whole escaped line.
 */
#include "ui/components/OneLineLabel.h"

#include "ui/components/PlainText.h"

#include <QResizeEvent>

namespace vessa {

OneLineLabel::OneLineLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void OneLineLabel::setFullText(const QString& text)
{
    // The label's own text is null until the first refresh, so the first call always runs even
    // when the text equals the stored default.
    if (text == fullText_ && !QLabel::text().isNull()) return;
    fullText_ = text;
    refresh();
    updateGeometry();
}

QSize OneLineLabel::minimumSizeHint() const
{
    // A zero minimum width lets layouts squeeze the label to any width, because eliding handles
    // whatever width is left.
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize OneLineLabel::sizeHint() const
{
    const QString shown = PlainText::oneLine(fullText_);
    return QSize(fontMetrics().horizontalAdvance(shown) + 2, QLabel::sizeHint().height());
}

void OneLineLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void OneLineLabel::refresh()
{
    // The contents width is clamped at zero before eliding, so a negative width never reaches
    // elidedText.
    setText(fontMetrics().elidedText(PlainText::oneLine(fullText_), mode_, qMax(0, contentsRect().width())));
}

}  // namespace vessa
