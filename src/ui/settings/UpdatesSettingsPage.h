#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace vessa {

class Updater;

// The automatic-checks switch and the manual check. Where the updater cannot check (on Linux,
// always), both are disabled and one line, once, says where updates come from instead.
class UpdatesSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesSettingsPage(Updater& updater, QWidget* parent = nullptr);

protected:
    // The switch and the button follow the updater each time the page comes on screen.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Updater& updater_;
    QCheckBox* automatic_ = nullptr;
    QPushButton* check_ = nullptr;
    QWidget* unavailable_ = nullptr;
    QWidget* description_ = nullptr;
};

}  // namespace vessa
