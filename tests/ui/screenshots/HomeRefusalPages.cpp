#include "ScreenshotPages.h"

#include "app/HomeRefusalWindow.h"
#include "app/RefusalWindow.h"

namespace vessa::screenshots {
namespace {

const Registration homeRefusedRoot{{QStringLiteral("home-refused-root"), {960, 640}, [] {
                                        return std::make_unique<HomeRefusalWindow>(
                                            HomeFolder::Resolution{"/", HomeFolder::Refusal::rootFolder, false});
                                    }}};

const Registration homeRefusedNotAFolder{
    {QStringLiteral("home-refused-not-a-folder"), {800, 500}, [] {
         return std::make_unique<HomeRefusalWindow>(HomeFolder::Resolution{
             "/home/ana/a-rather-long-folder-name-that-has-to-wrap", HomeFolder::Refusal::notAFolder, false});
     }}};

const Registration instanceRefused{{QStringLiteral("instance-refused"), {800, 500}, [] {
                                        return std::make_unique<InstanceRefusalWindow>(
                                            QStringLiteral("/home/ana/.config/Vessa: not a folder (Not a directory); "
                                                           "/home/ana/.config/Vessa.1: belongs to another user; "
                                                           "/home/ana/.config/Vessa.2: not a folder (Not a directory); "
                                                           "/home/ana/.config/Vessa.3/instance.lock: not a "
                                                           "lock file of ours"));
                                    }}};

}  // namespace
}  // namespace vessa::screenshots
