#include "ui/screens/CleanupToolbar.h"

#include "model/Localization.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"
#include "viewmodels/CleanupViewModel.h"

#include <QAction>
#include <QLineEdit>

namespace vessa {
namespace {

QIcon symbolIcon(const QString& name)
{
    const QColor color = Theme::hierarchical(Hierarchy::secondary);
    return Theme::symbols().icon(name, color, Theme::hierarchical(Hierarchy::primary),
                                 Theme::hierarchical(Hierarchy::tertiary), 16);
}

}  // namespace

CleanupToolbar::CleanupToolbar(CleanupViewModel& viewModel, QWidget* parent) : QToolBar(parent), viewModel_(viewModel)
{
    setObjectName(QStringLiteral("cleanupToolbar"));
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setFixedWidth(280);
    search_->setPlaceholderText(Localization::text(QStringLiteral("cleanup.search.placeholder")));
    search_->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    search_->setText(viewModel_.searchText());
    addWidget(search_);

    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    scan_ = addAction(symbolIcon(QStringLiteral("arrow.clockwise")), Localization::text(QStringLiteral("cleanup.scan")));
    scan_->setObjectName(QStringLiteral("scanAction"));

    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { viewModel_.setSearchText(text); });
    connect(scan_, &QAction::triggered, this, [this] { runFullScan(viewModel_); });
    connect(&viewModel_, &CleanupViewModel::phaseChanged, this, &CleanupToolbar::refresh);
    connect(&viewModel_, &CleanupViewModel::searchTextChanged, this, [this] {
        if (search_->text() != viewModel_.searchText()) search_->setText(viewModel_.searchText());
    });
    refresh();
}

void CleanupToolbar::runFullScan(CleanupViewModel& viewModel)
{
    viewModel.startScan(false);
}

void CleanupToolbar::refresh()
{
    scan_->setEnabled(!viewModel_.phase().isBusy() && !viewModel_.isDemonstration());
    if (viewModel_.isDemonstration()) scan_->setToolTip(Localization::text(QStringLiteral("cleanup.scan.demonstration")));
}

}  // namespace vessa
