/*
 * Registers screenshot pages for the two refusal windows: a HomeRefusalWindow built from a
 * HomeFolder::Resolution, and an InstanceRefusalWindow built from a list of LockObstacle entries.
 * Each Registration is a static object whose constructor adds its page to the shared registry
 * before main runs. Each build lambda makes a fresh window every time it is called. One page adds
 * a settle step that scrolls the body to its end after the window is shown.
 */
#include "ScreenshotPages.h"

#include "app/HomeRefusalWindow.h"
#include "app/RefusalWindow.h"

#include <QScrollBar>
#include <QTextEdit>

#include <cerrno>

namespace vessa::screenshots {
namespace {

const Registration homeRefusedRoot{{QStringLiteral("home-refused-root"), {960, 640}, [] {
                                        return std::make_unique<HomeRefusalWindow>(
                                            HomeFolder::Resolution{"/", HomeFolder::Refusal::rootFolder, false});
                                    }}};

// A path longer than an 800 px window can hold on one line, so the picture shows it wrapping.
const Registration homeRefusedNotAFolder{
    {QStringLiteral("home-refused-not-a-folder"), {800, 500}, [] {
         return std::make_unique<HomeRefusalWindow>(HomeFolder::Resolution{
             "/home/ana/a-rather-long-folder-name-that-has-to-wrap", HomeFolder::Refusal::notAFolder, false});
     }}};

const Registration instanceRefused{
    {QStringLiteral("instance-refused"), {800, 500}, [] {
         using Kind = LockObstacle::Kind;
         // Four entries, one for each Kind shown here. Each pairs a path with an errno value, and
         // 0 where no error number is given.
         return std::make_unique<InstanceRefusalWindow>(std::vector<LockObstacle>{
             {"/home/ana/.config/Vessa", Kind::notAFolder, ENOTDIR},
             {"/home/ana/.config/Vessa.1", Kind::anotherUsers, 0},
             {"/home/ana/.config/Vessa.2", Kind::notAFolder, ELOOP},
             {"/home/ana-beatriz.carvalho-dos-santos/.config/Vessa.3/instance.lock", Kind::notALockFile, 0},
         });
     }}};

// More places than the window holds: the text scrolls under the title, the button stays, and a
// folder name wider than the text wraps inside it.
std::vector<LockObstacle> manyObstacles()
{
    using Kind = LockObstacle::Kind;
    // A deliberately long user name, so that every path built from it runs wide.
    const QString home = QStringLiteral("/home/ana-beatriz.carvalho-dos-santos");
    std::vector<LockObstacle> obstacles;
    // Each of the two stores adds 1 + 3 + 3 = 7 entries. That makes 14, and the three appended
    // after the loop bring the total to 17.
    for (const char* store : {"/.local/share/Vessa", "/.config/Vessa"}) {
        const QString folder = home + QLatin1String(store);
        obstacles.push_back({folder, Kind::notAFolder, ELOOP});
        for (int i = 1; i <= 3; ++i)
            obstacles.push_back({folder + QStringLiteral(".%1").arg(i), Kind::anotherUsers, 0});
        for (int i = 1; i <= 3; ++i) {
            // i + 3 numbers the lock-file folders .4 to .6, so they never repeat the .1 to .3
            // folders of the loop above.
            obstacles.push_back({folder + QStringLiteral(".%1/instance.lock").arg(i + 3), Kind::notALockFile, 0});
        }
    }
    // Ninety 'x' characters form one name with no break point. It is wider than the text, so it
    // has to wrap inside itself.
    obstacles.push_back({home + QStringLiteral("/.local/share/Vessa.7/") + QString(90, QLatin1Char('x')),
                         Kind::cannotBeMade, ENAMETOOLONG});
    // The two ENOLCK entries share one folder and differ only in the lock file's name.
    obstacles.push_back({home + QStringLiteral("/.config/Vessa.4/instance.1.lock"), Kind::cannotBeLocked, ENOLCK});
    obstacles.push_back({home + QStringLiteral("/.config/Vessa.4/instance.2.lock"), Kind::cannotBeLocked, ENOLCK});
    return obstacles;
}

// Same list as the next page, but with no settle step, so it is grabbed scrolled to the top.
const Registration instanceRefusedMany{{QStringLiteral("instance-refused-many"), {960, 640}, [] {
                                            return std::make_unique<InstanceRefusalWindow>(manyObstacles());
                                        }}};

// The same, scrolled to its end: the last places, and the name wider than the text wrapped.
const Registration instanceRefusedManyEnd{{QStringLiteral("instance-refused-many-end"),
                                           {960, 640},
                                           [] { return std::make_unique<InstanceRefusalWindow>(manyObstacles()); },
                                           [](QWidget& window) {
                                               // The cast relies on the build above always
                                               // returning an InstanceRefusalWindow, used here
                                               // through its RefusalWindow base for body().
                                               QScrollBar* bar =
                                                   static_cast<RefusalWindow&>(window).body()->verticalScrollBar();
                                               // The harness has already shown the window and
                                               // processed events before settle runs, so the
                                               // maximum reflects the laid-out text.
                                               bar->setValue(bar->maximum());
                                           }}};

// Both stores sit on a read-only mount, so each is refused with EROFS.
const Registration instanceRefusedReadOnly{
    {QStringLiteral("instance-refused-read-only"), {960, 640}, [] {
         using Kind = LockObstacle::Kind;
         return std::make_unique<InstanceRefusalWindow>(std::vector<LockObstacle>{
             {"/media/ana/backup/home/.local/share/Vessa", Kind::cannotBeMade, EROFS},
             {"/media/ana/backup/home/.config/Vessa", Kind::cannotBeMade, EROFS},
         });
     }}};

}  // namespace
}  // namespace vessa::screenshots
