/*
 * Wraps the application's state changes in a becameActive signal that fires on each return to the
 * active state; with no running QGuiApplication the object is still made but only notifyActive()
 * emits.
 */
#include "ui/screens/ApplicationActivation.h"

#include <QGuiApplication>

namespace vessa {

ApplicationActivation::ApplicationActivation(QObject* parent) : QObject(parent) {}

ApplicationActivation* ApplicationActivation::ofApplication(QObject* parent)
{
    auto* activation = new ApplicationActivation(parent);
    // The lambda's context is the activation object, so the connection ends when that object is
    // destroyed.
    if (auto* app = qGuiApp) {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, activation, [activation](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) activation->notifyActive();
        });
    }
    return activation;
}

}  // namespace vessa
