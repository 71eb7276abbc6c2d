#pragma once

#include <QWidget>

class QAction;
class QLineEdit;
class QToolButton;

namespace vessa {

class CleanupViewModel;

// The cleanup screen's own header, at the top of the detail beside the sidebar: the search
// field that filters the list as the user types (the screen's Escape empties it), and the
// button that starts a full scan (disabled while a scan or a delete runs).
class CleanupToolbar : public QWidget {
    Q_OBJECT

public:
    explicit CleanupToolbar(CleanupViewModel& viewModel, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QAction* scanAction() const { return scan_; }
    // Puts the keyboard in the search field with its text selected, ready to be replaced.
    void focusSearch();
    // Empties the field, and with it the list's filter.
    void clearSearch();

    // Starts a full scan; the awaiting-scan state's button and the window's refresh key do the
    // same.
    static void runFullScan(CleanupViewModel& viewModel);
    // The busy rule of every way to start one.
    static bool canRunFullScan(const CleanupViewModel& viewModel);

private:
    void refresh();

    CleanupViewModel& viewModel_;
    QLineEdit* search_;
    QAction* scan_;
    QToolButton* scanButton_;
};

}  // namespace vessa
