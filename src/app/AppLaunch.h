#pragma once

#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "platform/HomeFolder.h"

#include <QIcon>

#include <functional>
#include <memory>

class QWidget;

namespace vessa::AppLaunch {

// The window a start opens. A refused home folder gets the refusal window and nothing else:
// no services are made, so nothing is scanned, watched or written. Otherwise the main window
// over makeServices(places of the home folder).
std::unique_ptr<QWidget> firstWindow(const HomeFolder::Resolution& home,
                                     const std::function<AppServices(const HomePlaces&)>& makeServices,
                                     MainWindow::Options options);

// The application's icon: the installed theme's, else the one among our resources.
QIcon applicationIcon();

// Shows window in front and gives it the focus (a second start asked for it).
void bringForward(QWidget& window);

}  // namespace vessa::AppLaunch
