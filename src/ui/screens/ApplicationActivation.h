#pragma once

#include <QObject>

namespace vessa {

// Tells when the application becomes the active one again (the user comes back to it).
// Production follows the application object; tests call notifyActive().
class ApplicationActivation : public QObject {
    Q_OBJECT
public:
    explicit ApplicationActivation(QObject* parent = nullptr);

    // Follows the running application's state changes.
    static ApplicationActivation* ofApplication(QObject* parent);

    void notifyActive() { emit becameActive(); }

signals:
    void becameActive();
};

}  // namespace vessa
