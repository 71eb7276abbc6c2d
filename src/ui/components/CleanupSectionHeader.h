#pragma once

#include "model/CleanupGroup.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vessa {

// Opens a section of the cleanup list: its title, the bytes of its shown groups (and how much of
// them other sections count too) and a button that selects or clears the whole section.
class CleanupSectionHeader : public QWidget {
    Q_OBJECT

public:
    explicit CleanupSectionHeader(QWidget* parent = nullptr);

    void setValues(const QString& title, qint64 subtotal, qint64 sharedBytes, TriState selection);

signals:
    void toggleRequested();

private:
    QLabel* title_;
    QLabel* subtotal_;
    QLabel* shares_;
    QPushButton* toggle_;
};

}  // namespace vessa
