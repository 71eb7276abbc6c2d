#pragma once

#include "viewmodels/CleanupViewModel.h"

#include <QWidget>

#include <memory>

namespace vessa {
class CleanupView;
}

namespace vessa::screenshots {

// The services a cleanup page's model runs on: a fixed home, a manual clock, no model passes.
CleanupViewModel::Services cleanupServices();

// The cleanup screen with its toolbar above it, as the window places them; the page owns the
// model. The two accessors take a widget this function built.
std::unique_ptr<QWidget> cleanupScreenPage(std::unique_ptr<CleanupViewModel> model);
CleanupViewModel& cleanupModelOf(QWidget& page);
CleanupView& cleanupViewOf(QWidget& page);

}  // namespace vessa::screenshots
