#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vessa {

struct AppServices;
class CleanupViewModel;
class HomeViewModel;

// Which cleanup list a window shows, from the demonstration switch.
enum class CleanupModelChoice { developerSample, heroSample, production };

// Exactly "devs": the developer sample; exactly "1" or "hero": the hero sample; anything else
// (absent, empty, other letter case): the real stores.
CleanupModelChoice cleanupModelChoice(const std::optional<QString>& demoDataMode);
// Whether the window shows a sample list: then no real store is read or written and nothing
// is scanned.
bool isDemonstration(const std::optional<QString>& demoDataMode);
// The first scan starts only without the demonstration switch (whatever its value) and
// outside a development host.
bool startsFirstScan(const std::optional<QString>& demoDataMode, bool isDevelopmentHost);

// The two view models of one main window, built once for the life of the window.
struct WindowModels {
    std::unique_ptr<CleanupViewModel> cleanup;
    std::unique_ptr<HomeViewModel> home;

    static WindowModels make(const AppServices& services, const std::optional<QString>& demoDataMode,
                             bool isDevelopmentHost);
};

}  // namespace vessa
