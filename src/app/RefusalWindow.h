#pragma once

#include "platform/services/SingleInstance.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace vessa {

// A window that says why Vessa does not go on and what to change: a symbol, a title and the
// explanation, nothing else. objectName names it, and its title and body labels
// (objectName + "Title", objectName + "Body"), for tests and screen readers.
class RefusalWindow : public QWidget {
    Q_OBJECT
public:
    RefusalWindow(const QString& objectName, const QString& windowTitle, const QString& title, const QString& body,
                  QWidget* parent = nullptr);
};

// The window shown when a start cannot make sure that it runs only once: obstacles are every
// place it tried for its lock and what stood in the way, each said on a line of its own.
class InstanceRefusalWindow : public RefusalWindow {
    Q_OBJECT
public:
    explicit InstanceRefusalWindow(const std::vector<LockObstacle>& obstacles, QWidget* parent = nullptr);

    static QString message(const std::vector<LockObstacle>& obstacles);
};

}  // namespace vessa
