/*
 * A list holding one item per destination, in allAppSidebarDestinations order, with each item's
 * user role holding the destination's raw value. Clicks and selection map back through
 * appSidebarDestination. Both a click and a change of current item emit destinationChosen.
 * setSelection moves the current row under a signal blocker, so a selection made in code emits
 * nothing. It uses the enum's integer value as the row, which relies on that order matching the
 * enum.
 */
#include "ui/screens/AppSidebar.h"

#include "model/Localization.h"
#include "platform/gui/SymbolFont.h"
#include "ui/components/Theme.h"

#include <QSignalBlocker>

namespace vessa {

QString rawValue(AppSidebarDestination destination)
{
    // Every destination other than home maps to "cleanup".
    return destination == AppSidebarDestination::home ? QStringLiteral("home") : QStringLiteral("cleanup");
}

std::optional<AppSidebarDestination> appSidebarDestination(const QString& raw)
{
    for (const auto destination : allAppSidebarDestinations) {
        if (rawValue(destination) == raw) return destination;
    }
    // An unknown raw string maps to no destination.
    return std::nullopt;
}

QString titleKey(AppSidebarDestination destination)
{
    // For example, "sidebar.home".
    return QStringLiteral("sidebar.") + rawValue(destination);
}

QString symbolName(AppSidebarDestination destination)
{
    return destination == AppSidebarDestination::home ? QStringLiteral("house") : QStringLiteral("trash");
}

AppSidebar::AppSidebar(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(18, 18));
    setSpacing(2);
    setFont(Theme::font(TextStyle::body));
    setAccessibleName(Localization::text(QStringLiteral("app.name")));
    const QPalette colours = palette();
    for (const auto destination : allAppSidebarDestinations) {
        auto* item = new QListWidgetItem(Localization::text(titleKey(destination)), this);
        item->setData(Qt::UserRole, rawValue(destination));
        // Accent for the normal icon, highlighted text for a selected row and tertiary ink for the
        // third colour, at 18 pixels.
        item->setIcon(Theme::symbols().icon(symbolName(destination), Theme::accent(),
                                            colours.color(QPalette::HighlightedText),
                                            Theme::hierarchical(Hierarchy::tertiary), 18));
        // Zero width leaves the width to the list; each row is 32 pixels high.
        item->setSizeHint(QSize(0, 32));
    }
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A click on the row that is already current still emits here, where currentItemChanged
        // would not fire.
        if (const auto destination = appSidebarDestination(item->data(Qt::UserRole).toString())) {
            emit destinationChosen(*destination);
        }
    });
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        // current is null when the list loses its current item.
        if (!current || signalsBlocked()) return;
        if (const auto destination = appSidebarDestination(current->data(Qt::UserRole).toString())) {
            emit destinationChosen(*destination);
        }
    });
}

void AppSidebar::setSelection(std::optional<AppSidebarDestination> destination)
{
    const QSignalBlocker blocker(this);
    if (!destination) {
        // Row -1 leaves no current item, and the selection is cleared as well, since it can
        // outlive the current row.
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(static_cast<int>(*destination));
}

std::optional<AppSidebarDestination> AppSidebar::selection() const
{
    const QListWidgetItem* item = currentItem();
    // A current item that is not selected, as after clearSelection, counts as no selection.
    if (!item || !item->isSelected()) return std::nullopt;
    return appSidebarDestination(item->data(Qt::UserRole).toString());
}

}  // namespace vessa
