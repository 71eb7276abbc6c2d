/*
 * Runs a modal dialog that asks the user to type a confirmation word before a delete. The delete
 * button is enabled only while the owner allows deletion and the typed text matches the word after
 * Unicode normalisation. Figures come in through setFigures, all texts are rebuilt each time the
 * dialog is shown, and its height is fitted to the wrapped body at its actual width. Confirming
 * clears the field, accepts and emits confirmed; every way of closing the dialog clears the field
 * through done.
 */
#include "ui/components/DeleteConfirmationSheet.h"

#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "probes/ByteCountFormatter.h"
#include "ui/components/FilledButton.h"
#include "ui/components/Theme.h"
#include "ui/components/WindowTitle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vessa {
namespace {

QLabel* plainLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Plain text format keeps localized strings and figures from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

DeleteConfirmationSheet::DeleteConfirmationSheet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("deleteConfirmationSheet"));
    setWindowTitle(WindowTitle::of(Localization::text(QStringLiteral("delete.confirm.action"))));
    // Window modality blocks input to the parent window only, not to the rest of the application.
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    // The height follows the width (the body wraps): fitHeight sets it, not the layout's guess.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    auto* head = new QVBoxLayout;
    head->setSpacing(8);
    title_ = plainLabel(this, "title");
    title_->setFont(Theme::font(TextStyle::title2, QFont::DemiBold));
    Theme::setTextColor(title_, Theme::color(NamedColor::VessaInk));
    summary_ = plainLabel(this, "summary");
    summary_->setFont(Theme::font(TextStyle::callout, QFont::DemiBold));
    body_ = plainLabel(this, "body");
    body_->setFont(Theme::font(TextStyle::callout));
    Theme::setTextColor(body_, Theme::color(NamedColor::VessaMuted));
    body_->setWordWrap(true);
    head->addWidget(title_);
    head->addWidget(summary_);
    head->addWidget(body_);
    layout->addLayout(head);

    auto* entry = new QVBoxLayout;
    entry->setSpacing(8);
    prompt_ = plainLabel(this, "prompt");
    prompt_->setFont(Theme::font(TextStyle::callout));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("confirmationField"));
    // A fixed-width font makes each typed letter of the word easy to tell apart.
    field_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    entry->addWidget(prompt_);
    entry->addWidget(field_);
    layout->addLayout(entry);

    auto* buttons = new QHBoxLayout;
    cancelButton_ = new QPushButton(this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    // Turning off auto-default keeps Return with Cancel focused from taking over the default role
    // from the delete button.
    cancelButton_->setAutoDefault(false);
    deleteButton_ = new FilledButton(FilledButton::Role::destructive, QString(), this);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    // Return in the field reaches the dialog, which clicks the default button once; nothing
    // else listens for Return, so a confirmation cannot fire twice.
    deleteButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(deleteButton_);
    layout->addLayout(buttons);

    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(deleteButton_, &QPushButton::clicked, this, &DeleteConfirmationSheet::confirmDelete);
    // The enabled state is worked out again on every keystroke.
    connect(field_, &QLineEdit::textChanged, this, &DeleteConfirmationSheet::updateDeleteButton);

    refreshTexts();
}

QString DeleteConfirmationSheet::confirmationWord()
{
    const QString word = Localization::text(QLatin1String(LocalizedStrings::deleteConfirmWord));
    // If the lookup yields nothing, or gives back its own key because no translation exists, the
    // word falls back to DELETE.
    if (word.isEmpty() || word == QLatin1String(LocalizedStrings::deleteConfirmWord)) return QStringLiteral("DELETE");
    return word;
}

bool DeleteConfirmationSheet::isConfirmed(const QString& typed, const QString& word)
{
    // An empty word never confirms, so an empty field can never match it.
    if (word.isEmpty()) return false;
    // Both strings are compared in NFC, so an accented letter typed as a base letter plus a
    // combining mark still matches its precomposed form.
    return typed.normalized(QString::NormalizationForm_C) == word.normalized(QString::NormalizationForm_C);
}

void DeleteConfirmationSheet::setFigures(qint64 totalBytes, qint64 groupCount, qint64 itemCount)
{
    totalBytes_ = totalBytes;
    groupCount_ = groupCount;
    itemCount_ = itemCount;
    refreshTexts();
}

void DeleteConfirmationSheet::setDeleteAllowed(bool allowed)
{
    deleteAllowed_ = allowed;
    // The button reflects the new permission at once, without waiting for the next keystroke.
    updateDeleteButton();
}

void DeleteConfirmationSheet::clearTypedWord()
{
    field_->clear();
}

QString DeleteConfirmationSheet::typedText() const
{
    return field_->text();
}

void DeleteConfirmationSheet::done(int result)
{
    // Every close path, whether accept, reject or Escape, goes through done, so the next opening
    // starts with an empty field.
    field_->clear();
    QDialog::done(result);
}

void DeleteConfirmationSheet::showEvent(QShowEvent* event)
{
    // Texts are refreshed before showing so that a language change or new figures appear, and the
    // height is fitted before the first paint.
    refreshTexts();
    fitHeight();
    QDialog::showEvent(event);
}

void DeleteConfirmationSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitHeight();
}

void DeleteConfirmationSheet::fitHeight()
{
    // As tall as the wrapped body needs at the sheet's real width: no gap above the buttons.
    // Inside another widget's layout the layout does this.
    if (!isWindow()) return;
    // The wrapped body makes the height depend on the width, so height-for-width is preferred; the
    // size hint is the fallback.
    const int wanted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    // Resizing triggers resizeEvent, which calls fitHeight again; skipping an unchanged height
    // ends that cycle after one pass.
    if (wanted > 0 && wanted != height()) resize(width(), wanted);
}

void DeleteConfirmationSheet::confirmDelete()
{
    // Both conditions are checked again here, so confirming does not depend on the button's
    // enabled state alone.
    if (!deleteAllowed_ || !isConfirmed(field_->text(), confirmationWord())) return;
    field_->clear();
    accept();
    // Emitted after accept, so listeners run once the dialog has already closed.
    emit confirmed();
}

void DeleteConfirmationSheet::refreshTexts()
{
    const QString word = confirmationWord();
    title_->setText(Localization::text(QLatin1String(LocalizedStrings::deleteConfirmTitle)));
    summary_->setText(LocalizedStrings::deleteConfirmSummary(sharedByteCountFormatter().string(totalBytes_),
                                                             LocalizedStrings::deleteConfirmItemCount(itemCount_),
                                                             LocalizedStrings::deleteConfirmGroupCount(groupCount_)));
    body_->setText(Localization::text(QLatin1String(LocalizedStrings::deleteConfirmBody)));
    prompt_->setText(LocalizedStrings::deleteConfirmPrompt(word));
    field_->setPlaceholderText(word);
    cancelButton_->setText(Localization::text(QStringLiteral("action.cancel")));
    deleteButton_->setText(Localization::text(QStringLiteral("delete.confirm.action")));
    // The word may change with the language, so the button's state is checked again against the
    // refreshed word.
    updateDeleteButton();
}

void DeleteConfirmationSheet::updateDeleteButton()
{
    deleteButton_->setEnabled(deleteAllowed_ && isConfirmed(field_->text(), confirmationWord()));
}

}  // namespace vessa
