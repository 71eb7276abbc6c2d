#pragma once

#include <QToolBar>

class QAction;
class QLineEdit;

namespace vessa {

class CleanupViewModel;

// The cleanup screen's toolbar: the search field that filters the list as the user types, and
// the button that starts a full scan (disabled while a scan or a delete runs).
class CleanupToolbar : public QToolBar {
    Q_OBJECT

public:
    explicit CleanupToolbar(CleanupViewModel& viewModel, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QAction* scanAction() const { return scan_; }

    // Starts a full scan; the awaiting-scan state's button does the same.
    static void runFullScan(CleanupViewModel& viewModel);

private:
    void refresh();

    CleanupViewModel& viewModel_;
    QLineEdit* search_;
    QAction* scan_;
};

}  // namespace vessa
