#pragma once

#include <QString>
#include <QWidget>

class QTabWidget;

namespace vessa {

class NotificationDelivering;
class Updater;
class UserDefaults;

// What the settings window works on; all of it outlives the window.
struct SettingsServices {
    Updater& updater;
    NotificationDelivering& notifications;
    UserDefaults& defaults;
    QString version;       // empty when unknown
    QString contactEmail;  // empty when none is configured
};

// The application's settings: General (alerts), Updates and About, one tab each. Every change
// is saved as it is made; there is no save step.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    enum class Tab { general = 0, updates = 1, about = 2 };

    explicit SettingsWindow(const SettingsServices& services, QWidget* parent = nullptr);

    void showTab(Tab tab);
    QTabWidget* tabs() const { return tabs_; }

private:
    QTabWidget* tabs_ = nullptr;
};

}  // namespace vessa
