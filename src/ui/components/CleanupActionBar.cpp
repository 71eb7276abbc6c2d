/*
 * Shows the selection's size and counts, a warning line or a deleting line, and the delete button,
 * and puts deletion behind a confirmation sheet. The owner pushes state through setState, and
 * refresh derives every label and both enabled states from it. The ids to delete are pulled from
 * the selection source only when the sheet opens, or when the selection revision changes while the
 * sheet is open. The ids shown in the sheet are the ones emitted on confirmation, and they are
 * dropped whether the sheet is confirmed or rejected.
 */
#include "ui/components/CleanupActionBar.h"

#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/BusySpinner.h"
#include "ui/components/DeleteConfirmationSheet.h"
#include "ui/components/FilledButton.h"
#include "ui/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace vessa {

CleanupActionBar::CleanupActionBar(QWidget* parent) : StripFrame(Divider::top, parent)
{
    setObjectName(QStringLiteral("actionBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(14);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    summary_ = Theme::plainLabel(QString(), TextStyle::callout, Theme::hierarchical(Hierarchy::primary), this);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setFont(Theme::font(TextStyle::callout, QFont::DemiBold));
    column->addWidget(summary_);
    staying_ = Theme::plainLabel(QString(), TextStyle::caption, Theme::color(NamedColor::VessaMuted), this);
    staying_->setObjectName(QStringLiteral("stayingOnDisk"));
    staying_->hide();
    column->addWidget(staying_);
    footnote_ = Theme::plainLabel(QString(), TextStyle::caption, Theme::color(NamedColor::VessaMuted), this);
    footnote_->setObjectName(QStringLiteral("footnote"));
    column->addWidget(footnote_);

    busyLine_ = new QWidget(this);
    busyLine_->setObjectName(QStringLiteral("busyLine"));
    auto* busy = new QHBoxLayout(busyLine_);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(6);
    spinner_ = new BusySpinner(12, busyLine_);
    busy->addWidget(spinner_);
    busyText_ = Theme::plainLabel(Localization::text(QStringLiteral("action.deleting")), TextStyle::caption,
                                  Theme::color(NamedColor::VessaMuted), busyLine_);
    busyText_->setObjectName(QStringLiteral("busyText"));
    busy->addWidget(busyText_);
    busy->addStretch(1);
    column->addWidget(busyLine_);
    layout->addLayout(column);
    layout->addStretch(1);

    deleteButton_ = new FilledButton(FilledButton::Role::primary, QString(), this);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    layout->addWidget(deleteButton_);

    sheet_ = new DeleteConfirmationSheet(this);
    connect(deleteButton_, &QPushButton::clicked, this, &CleanupActionBar::openSheet);
    // The ids are let go once the sheet closes, so that the selection is the only holder.
    connect(sheet_, &DeleteConfirmationSheet::confirmed, this,
            [this] { emit deleteConfirmed(std::exchange(shownIDs_, {})); });
    connect(sheet_, &QDialog::rejected, this, [this] { shownIDs_.clear(); });

    // Fills every text from the default state, so the bar never shows blank labels.
    refresh();
}

bool CleanupActionBar::canDelete(const ActionBarState& state)
{
    // Deletion needs a positive byte count and no scan, clean-up or model refinement in progress;
    // a count of 0 or below always keeps the button disabled.
    if (state.selectedBytes <= 0) return false;
    if (state.isScanning || state.isCleaning) return false;
    return !state.isAIRefining;
}

void CleanupActionBar::setState(const ActionBarState& state)
{
    // An equal state does nothing, so the owner can push the same state repeatedly without
    // clearing a half-typed confirmation.
    if (state == state_) return;
    // Only a new selection revision makes the bar ask the source again. Other changes, such as a
    // scan starting, leave the shown ids as they are.
    const bool selectionChanged = state.selectionRevision != state_.selectionRevision;
    state_ = state;
    if (sheet_->isVisible() && selectionChanged) {
        QSet<FileUrl> ids = selectedIDs();
        // If the revision moved but the set of ids is the same, the typed word stays.
        if (ids != shownIDs_) {
            // What was typed confirmed the selection shown before; the new one must be
            // confirmed anew.
            shownIDs_ = std::move(ids);
            sheet_->clearTypedWord();
        }
    }
    refresh();
}

void CleanupActionBar::setBusyText(const QString& text)
{
    busyText_->setText(text);
}

void CleanupActionBar::setSelectionSource(std::function<QSet<FileUrl>()> source)
{
    selectionSource_ = std::move(source);
}

QSet<FileUrl> CleanupActionBar::selectedIDs() const
{
    // With no source set the selection reads as empty, so opening the sheet would capture no ids.
    return selectionSource_ ? selectionSource_() : QSet<FileUrl>{};
}

void CleanupActionBar::openSheet()
{
    // Repeats the button's own rule, so the sheet does not open while deletion is not allowed.
    if (!canDelete(state_)) return;
    // The ids are captured before the sheet opens; deleteConfirmed carries these, not whatever is
    // selected at confirmation, unless setState replaces them while the sheet is open.
    shownIDs_ = selectedIDs();
    refresh();
    sheet_->open();
}

void CleanupActionBar::refresh()
{
    const QString bytes = sharedByteCountFormatter().string(state_.selectedBytes);
    summary_->setText(LocalizedStrings::actionSelectedSummary(bytes, state_.selectedGroupCount));
    // "Selected" and "Free" differ only by what stays: the line says so, so that neither reads as wrong.
    staying_->setText(LocalizedStrings::actionStaysOnDisk(sharedByteCountFormatter().string(state_.stayingBytes)));
    staying_->setVisible(state_.stayingBytes > 0);
    footnote_->setText(Localization::text(state_.isAIRefining ? QStringLiteral("action.waitingAI")
                                                              : QStringLiteral("action.permanentWarning")));
    // While cleaning, the busy line takes the footnote's place; otherwise the footnote shows and
    // the busy line is hidden.
    footnote_->setVisible(!state_.isCleaning);
    busyLine_->setVisible(state_.isCleaning);
    // The button and the sheet promise what leaves the disk: a file linked from elsewhere stays.
    deleteButton_->setText(LocalizedStrings::actionRecover(sharedByteCountFormatter().string(state_.freedBytes)));
    deleteButton_->setEnabled(canDelete(state_));
    sheet_->setFigures(state_.freedBytes, state_.selectedGroupCount, state_.selectedItemCount);
    // The sheet follows the same rule, so a state change while the sheet is open can withdraw its
    // delete action.
    sheet_->setDeleteAllowed(canDelete(state_));
}

}  // namespace vessa
