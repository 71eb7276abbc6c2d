#pragma once

#include <QListWidget>
#include <QString>

#include <array>
#include <optional>

namespace vessa {

// The two places the sidebar offers, in this order.
enum class AppSidebarDestination { home, cleanup };

inline constexpr std::array<AppSidebarDestination, 2> allAppSidebarDestinations = {AppSidebarDestination::home,
                                                                                   AppSidebarDestination::cleanup};

QString rawValue(AppSidebarDestination destination);
// Exactly "home" or "cleanup"; any other text gives none.
std::optional<AppSidebarDestination> appSidebarDestination(const QString& raw);
// "sidebar." + the raw value.
QString titleKey(AppSidebarDestination destination);
QString symbolName(AppSidebarDestination destination);

// The sidebar list: one row per destination, the selected one highlighted.
class AppSidebar : public QListWidget {
    Q_OBJECT
public:
    explicit AppSidebar(QWidget* parent = nullptr);

    // Highlights the destination's row; none clears the highlight. Emits nothing.
    void setSelection(std::optional<AppSidebarDestination> destination);
    std::optional<AppSidebarDestination> selection() const;

signals:
    // The user chose a row.
    void destinationChosen(AppSidebarDestination destination);
};

}  // namespace vessa
