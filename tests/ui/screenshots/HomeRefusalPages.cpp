#include "ScreenshotPages.h"

#include "app/HomeRefusalWindow.h"
#include "app/RefusalWindow.h"

#include <cerrno>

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
                                        using Kind = LockObstacle::Kind;
                                        return std::make_unique<InstanceRefusalWindow>(std::vector<LockObstacle>{
                                            {"/home/ana/.config/Vessa", Kind::notAFolder, ENOTDIR},
                                            {"/home/ana/.config/Vessa.1", Kind::anotherUsers, 0},
                                            {"/home/ana/.config/Vessa.2", Kind::notAFolder, ELOOP},
                                            {"/home/ana-beatriz.carvalho-dos-santos/.config/Vessa.3/instance.lock", Kind::notALockFile, 0},
                                        });
                                    }}};

}  // namespace
}  // namespace vessa::screenshots
