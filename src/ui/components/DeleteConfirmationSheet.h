#pragma once

#include <QDialog>
#include <QString>
#include <QtGlobal>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vessa {

class FilledButton;

// The last step before a delete: repeats the figures of what is selected and lets the delete
// go ahead only once the user has typed the confirmation word. Every way of closing it empties
// the field. It knows only the figures it is given, never the list.
class DeleteConfirmationSheet : public QDialog {
    Q_OBJECT

public:
    explicit DeleteConfirmationSheet(QWidget* parent = nullptr);

    // The catalog's word; a missing or empty entry falls back to "DELETE", so that nothing
    // typed can ever match an empty word.
    static QString confirmationWord();
    // Whole strings, exact case, no trimming; only canonical equivalence (a precomposed letter
    // equals its decomposed form) is applied.
    static bool isConfirmed(const QString& typed, const QString& word);

    void setFigures(qint64 totalBytes, qint64 groupCount, qint64 itemCount);
    // The bar's own rule (bytes selected, nothing running, model idle); a delete that would be
    // refused is not offered.
    void setDeleteAllowed(bool allowed);
    // What was typed confirmed another selection: it must be typed again.
    void clearTypedWord();

    QString typedText() const;

signals:
    void confirmed();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    void confirmDelete();
    void refreshTexts();
    void updateDeleteButton();

    qint64 totalBytes_ = 0;
    qint64 groupCount_ = 0;
    qint64 itemCount_ = 0;
    bool deleteAllowed_ = true;
    QLabel* title_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* body_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    FilledButton* deleteButton_ = nullptr;
};

}  // namespace vessa
