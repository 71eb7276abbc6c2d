#pragma once

#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "platform/HomeFolder.h"

#include <QIcon>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vessa::AppLaunch {

// The window a start opens. A refused home folder gets the refusal window and nothing else:
// no services are made, so nothing is scanned, watched or written. Otherwise the main window
// over makeServices(places of the home folder).
std::unique_ptr<QWidget> firstWindow(const HomeFolder::Resolution& home,
                                     const std::function<AppServices(const HomePlaces&)>& makeServices,
                                     MainWindow::Options options);

// Whether a start takes the locks of the stores it writes, and so gives way to a Vessa over the
// same stores: not when its home folder is refused (no services are made), nor for a
// demonstration, which writes no store and so makes no other start give way either.
bool takesStoreLocks(const HomeFolder::Resolution& home, const std::optional<QString>& demoDataMode);

// The application's icon: the installed theme's, else the one among our resources.
QIcon applicationIcon();

// Shows window in front and gives it the focus (a second start asked for it).
void bringForward(QWidget& window);

}  // namespace vessa::AppLaunch
