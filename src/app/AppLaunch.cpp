/*
 * Holds the start-up helpers. They choose the first window from how the home folder resolved,
 * decide whether store locks are taken, find the icon, and bring an existing window to the front.
 */
#include "app/AppLaunch.h"

#include "app/HomeRefusalWindow.h"
#include "app/WindowModels.h"
#include "model/Localization.h"

namespace vessa::AppLaunch {

std::unique_ptr<QWidget> firstWindow(const HomeFolder::Resolution& home,
                                     const std::function<AppServices(const HomePlaces&)>& makeServices,
                                     MainWindow::Options options)
{
    // Any refusal returns before makeServices is called, so that factory only ever sees an
    // accepted path.
    if (home.refusal != HomeFolder::Refusal::none) return std::make_unique<HomeRefusalWindow>(home);
    return std::make_unique<MainWindow>(makeServices(HomePlaces::at(home.path)), std::move(options));
}

bool takesStoreLocks(const HomeFolder::Resolution& home, const std::optional<QString>& demoDataMode)
{
    return home.refusal == HomeFolder::Refusal::none && !isDemonstration(demoDataMode);
}

QIcon applicationIcon()
{
    return QIcon::fromTheme(QStringLiteral("io.vessa.Vessa"),
                            QIcon(Localization::resourcesDirectory() + QStringLiteral("/icons/io.vessa.Vessa.svg")));
}

void bringForward(QWidget& window)
{
    // Clears only the minimized bit, so a maximized or full-screen state is kept, then adds
    // active; show, raise and activateWindow follow so a hidden or minimized window comes back in
    // front.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace vessa::AppLaunch
