#include "ScreenshotPages.h"

#include "app/HomeRefusalWindow.h"

namespace vessa::screenshots {
namespace {

const Registration homeRefusedRoot{{QStringLiteral("home-refused-root"), {960, 640}, [] {
    return std::make_unique<HomeRefusalWindow>(HomeFolder::Resolution{"/", HomeFolder::Refusal::rootFolder, false});
}}};

const Registration homeRefusedNotAFolder{{QStringLiteral("home-refused-not-a-folder"), {800, 500}, [] {
    return std::make_unique<HomeRefusalWindow>(
        HomeFolder::Resolution{"/home/ana/a-rather-long-folder-name-that-has-to-wrap", HomeFolder::Refusal::notAFolder,
                               false});
}}};

}  // namespace
}  // namespace vessa::screenshots
