#pragma once

#include <QWidget>

class QTimer;

namespace vessa {

// A small indeterminate spinner. It turns only while it is visible.
class BusySpinner : public QWidget {
    Q_OBJECT

public:
    explicit BusySpinner(int diameter = 16, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    int step_ = 0;
    QTimer* timer_;
};

}  // namespace vessa
