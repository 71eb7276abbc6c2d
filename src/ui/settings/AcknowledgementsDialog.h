#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;

namespace vessa {

// The outside components the application ships with: a list, and for the chosen one its
// copyright and full licence text, selectable for copying.
class AcknowledgementsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AcknowledgementsDialog(QWidget* parent = nullptr);

    // Opens the detail of the entry at row.
    void showDetail(int row);
    void showList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOutRows();
    QWidget* makeListPage();
    QWidget* makeDetailPage();

    QStackedWidget* pages_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* detailName_ = nullptr;
    QLabel* detailCopyright_ = nullptr;
    QPlainTextEdit* detailLicense_ = nullptr;
};

}  // namespace vessa
