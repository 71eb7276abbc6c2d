#pragma once

#include <QLabel>

namespace vessa {

// One line of outside text, shortened to the width it is given (in the middle for paths, at
// the end for titles) each time that width changes. Control characters and direction
// overrides show as visible escapes; the text is never read as markup.
class OneLineLabel : public QLabel {
    Q_OBJECT

public:
    explicit OneLineLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return fullText_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    Qt::TextElideMode mode_;
    QString fullText_;
};

}  // namespace vessa
