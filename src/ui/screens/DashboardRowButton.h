#pragma once

#include "model/NamedColor.h"

#include <QAbstractButton>
#include <QString>

class QTimer;

namespace vessa {

// One row of the storage dashboard, painted whole: a tinted symbol tile, a title with an
// optional explanation, a trailing size with an optional note under it (or a small spinner while
// the row's figure is being measured) and a chevron. The whole row is one button. A narrow row wraps its texts at word
// ends (two lines each at most) and grows; it follows the layout direction.
class DashboardRowButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Content {
        QString symbol;
        NamedColor accent = NamedColor::VessaMuted;
        QString title;
        QString explanation;  // empty: title only
        QString trailing;     // the formatted size
        bool isRefreshing = false;
        QString trailingNote = QString();  // under the size; empty: none
    };

    explicit DashboardRowButton(Content content, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    bool isSpinning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Texts {
        QStringList title;
        QStringList explanation;
    };
    Texts textsFor(int width) const;
    int trailingWidth() const;

    Content content_;
    QTimer* spinner_ = nullptr;
    int spinnerStep_ = 0;
};

}  // namespace vessa
