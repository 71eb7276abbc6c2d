#pragma once

#include <QWidget>

namespace vessa {

// Shown instead of the main window's content while the access gate says no. Linux has no
// permission to send the user to, so there is only the button that asks the gate again.
class FullDiskAccessView : public QWidget {
    Q_OBJECT
public:
    explicit FullDiskAccessView(QWidget* parent = nullptr);

signals:
    void checkRequested();
};

}  // namespace vessa
