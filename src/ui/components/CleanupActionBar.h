#pragma once

#include "model/CleanupGroup.h"
#include "ui/components/StripFrame.h"

#include <QSet>

#include <functional>

class QLabel;

namespace vessa {

class FilledButton;

class BusySpinner;
class DeleteConfirmationSheet;

// The selection's figures and the state of the list as the action bar reads them. The ids
// themselves are read from the bar's source only when the sheet shows them: a copy held here
// would make every later change to a large selection copy the whole set.
struct ActionBarState {
    quint64 selectionRevision = 0;  // changes whenever the selection does
    qint64 selectedBytes = 0;
    qint64 freedBytes = 0;    // what deleting the selection frees
    qint64 stayingBytes = 0;  // of selectedBytes, what stays on disk: its files are linked from elsewhere
    qint64 selectedGroupCount = 0;
    qint64 selectedItemCount = 0;
    bool isAIRefining = false;
    bool isScanning = false;
    bool isCleaning = false;

    friend bool operator==(const ActionBarState&, const ActionBarState&) = default;
};

// The strip under the cleanup list: what is selected, how much of it stays on disk when its files
// are linked from elsewhere, that deleting is for good (or that the model is still at work, or
// that a delete runs), and the only button that leads to a delete.
// The button opens the confirmation sheet; a confirmation asks for exactly the items the
// sheet showed.
class CleanupActionBar : public StripFrame {
    Q_OBJECT

public:
    explicit CleanupActionBar(QWidget* parent = nullptr);

    void setState(const ActionBarState& state);
    // What the busy line says while a delete runs.
    void setBusyText(const QString& text);
    // Where the ids of the selected, listed items come from when the sheet opens.
    void setSelectionSource(std::function<QSet<FileUrl>()> source);
    const ActionBarState& state() const { return state_; }

    // No bytes selected, a scan or delete running, or the model at work: no delete.
    static bool canDelete(const ActionBarState& state);

    DeleteConfirmationSheet* sheet() const { return sheet_; }

signals:
    void deleteConfirmed(const QSet<FileUrl>& ids);

private:
    void openSheet();
    QSet<FileUrl> selectedIDs() const;
    void refresh();

    ActionBarState state_;
    std::function<QSet<FileUrl>()> selectionSource_;
    QSet<FileUrl> shownIDs_;  // while the sheet shows them
    QLabel* summary_;
    QLabel* staying_;
    QLabel* footnote_;
    QWidget* busyLine_;
    QLabel* busyText_;
    BusySpinner* spinner_;
    FilledButton* deleteButton_;
    DeleteConfirmationSheet* sheet_;
};

}  // namespace vessa
