#pragma once

#include <QWidget>

namespace vessa {

// One line of plain text, shortened with an ellipsis to the width it is given (at the end or
// in the middle) and shown whole in its tooltip when shortened. Outside text is never rich text.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // What is drawn at the current width.
    QString shownText() const;
    void setTextColor(const QColor& color);
    QColor textColor() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshTooltip();

    QString text_;
    Qt::TextElideMode mode_;
    QColor color_;
};

}  // namespace vessa
