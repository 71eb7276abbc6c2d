#pragma once

#include <QString>
#include <QWidget>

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

// The window shown when a start cannot make sure that it runs only once: reason is why no
// place could hold its lock, as the start found it.
class InstanceRefusalWindow : public RefusalWindow {
    Q_OBJECT
public:
    explicit InstanceRefusalWindow(const QString& reason, QWidget* parent = nullptr);

    static QString message(const QString& reason);
};

}  // namespace vessa
