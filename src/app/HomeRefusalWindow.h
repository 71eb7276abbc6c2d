#pragma once

#include "app/RefusalWindow.h"
#include "platform/HomeFolder.h"

namespace vessa {

// The window shown in place of the main window when the home folder is refused: it says why
// and what to change, and nothing is scanned, watched or written.
class HomeRefusalWindow : public RefusalWindow {
    Q_OBJECT
public:
    explicit HomeRefusalWindow(const HomeFolder::Resolution& resolution, QWidget* parent = nullptr);

    // The explanation for a refused home, in the current language.
    static QString message(const HomeFolder::Resolution& resolution);
};

}  // namespace vessa
