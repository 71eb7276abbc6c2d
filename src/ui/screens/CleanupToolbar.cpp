/*
 * Builds the cleanup screen's search field and scan button, and keeps both in step with the view
 * model in each direction. Text the user types goes to the view model's search text. A search text
 * changed elsewhere is written back into the field only when it differs, so the field's own edits
 * come back without touching the caret. The scan action is enabled by canRunFullScan, which
 * refresh checks again on construction and on every phase change.
 */
#include "ui/screens/CleanupToolbar.h"

#include "model/Localization.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"
#include "viewmodels/CleanupViewModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace vessa {
namespace {

// Every toolbar icon is drawn at 16 pixels from the theme's symbol font, with the secondary colour
// first and the primary and tertiary colours after it.
QIcon symbolIcon(const QString& name)
{
    const QColor color = Theme::hierarchical(Hierarchy::secondary);
    return Theme::symbols().icon(name, color, Theme::hierarchical(Hierarchy::primary),
                                 Theme::hierarchical(Hierarchy::tertiary), 16);
}

}  // namespace

CleanupToolbar::CleanupToolbar(CleanupViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel)
{
    setObjectName(QStringLiteral("cleanupToolbar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 10, 16, 6);
    layout->setSpacing(12);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("searchField"));
    // 280 wide where there is room; narrower windows keep the scan button whole instead.
    search_->setMaximumWidth(280);
    search_->setMinimumWidth(160);
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    search_->setPlaceholderText(Localization::text(QStringLiteral("cleanup.search.placeholder")));
    search_->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    search_->setText(viewModel_.searchText());
    layout->addWidget(search_, 1);
    layout->addStretch(0);

    scan_ = new QAction(symbolIcon(QStringLiteral("arrow.clockwise")), Localization::text(QStringLiteral("cleanup.scan")), this);
    scan_->setObjectName(QStringLiteral("scanAction"));
    scanButton_ = new QToolButton(this);
    scanButton_->setObjectName(QStringLiteral("scanButton"));
    scanButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    scanButton_->setDefaultAction(scan_);
    layout->addWidget(scanButton_);

    // textEdited fires only for the user's own typing, not for setText, so writing the view
    // model's text back into the field does not feed a second update into the view model.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { viewModel_.setSearchText(text); });
    connect(scan_, &QAction::triggered, this, [this] { runFullScan(viewModel_); });
    connect(&viewModel_, &CleanupViewModel::phaseChanged, this, &CleanupToolbar::refresh);
    connect(&viewModel_, &CleanupViewModel::searchTextChanged, this, [this] {
        if (search_->text() != viewModel_.searchText()) search_->setText(viewModel_.searchText());
    });
    refresh();
}

void CleanupToolbar::focusSearch()
{
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

void CleanupToolbar::clearSearch()
{
    // clear() emits textChanged but not textEdited, so the connection above would not reach the
    // view model and it is told directly.
    search_->clear();
    viewModel_.setSearchText(QString());
}

void CleanupToolbar::runFullScan(CleanupViewModel& viewModel)
{
    if (canRunFullScan(viewModel)) viewModel.startScan(false);
}

bool CleanupToolbar::canRunFullScan(const CleanupViewModel& viewModel)
{
    // A scan may start only while the phase is not busy and the view model is not a demonstration.
    // runFullScan checks this again, so a caller that skips the disabled action still cannot start
    // one.
    return !viewModel.phase().isBusy() && !viewModel.isDemonstration();
}

void CleanupToolbar::refresh()
{
    scan_->setEnabled(canRunFullScan(viewModel_));
    if (viewModel_.isDemonstration()) scan_->setToolTip(Localization::text(QStringLiteral("cleanup.scan.demonstration")));
}

}  // namespace vessa
