#pragma once

#include "platform/services/SingleInstance.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QPushButton;
class QTextEdit;

namespace vessa {

// A window that says why Vessa does not go on and what to change: a symbol, a title, the
// explanation and a button that closes it. The explanation is paragraphs, then an item a line
// (each with a bullet); it scrolls when it does not fit, and a long path in it wraps, at its
// slashes where it can, anywhere else where a name is wider than the text. Escape, Return,
// Ctrl+W and Ctrl+Q close it as the button does. objectName names it, and its title, body and
// button (objectName + "Title", objectName + "Body", objectName + "Close"), for tests and
// screen readers.
class RefusalWindow : public QWidget {
    Q_OBJECT
public:
    RefusalWindow(const QString& objectName, const QString& windowTitle, const QString& title,
                  const QStringList& paragraphs, const QStringList& items = {}, QWidget* parent = nullptr);

    QTextEdit* body() const { return body_; }
    QPushButton* closeButton() const { return closeButton_; }

private:
    QTextEdit* body_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

// The window shown when a start cannot make sure that it runs only once: obstacles are every
// place it tried for its lock and what stood in the way, each said on a line of its own, after
// what to do about the causes among them.
class InstanceRefusalWindow : public RefusalWindow {
    Q_OBJECT
public:
    explicit InstanceRefusalWindow(const std::vector<LockObstacle>& obstacles, QWidget* parent = nullptr);

    // Why Vessa has not started, then what to do for each kind of cause among obstacles, each
    // once, in one order whatever the order of the obstacles.
    static QStringList explanation(const std::vector<LockObstacle>& obstacles);
    // A line for each obstacle, in their order.
    static QStringList places(const std::vector<LockObstacle>& obstacles);
};

}  // namespace vessa
