#pragma once

#include "model/NamedColor.h"

#include <QAbstractButton>
#include <QString>

class QTimer;

namespace vessa {

// One row of the storage dashboard, painted whole: a tinted symbol tile, a title with an
// optional one-line explanation, a trailing size (or a small spinner while the row's figure
// is being measured) and a chevron. The whole row is one button.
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
    };

    explicit DashboardRowButton(Content content, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    bool isSpinning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Content content_;
    QTimer* spinner_ = nullptr;
    int spinnerStep_ = 0;
};

}  // namespace vessa
