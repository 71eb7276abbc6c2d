#include "app/AppLaunch.h"
#include "app/AppServices.h"
#include "app/RefusalWindow.h"
#include "app/WindowModels.h"
#include "model/Environment.h"
#include "model/Localization.h"
#include "platform/HomeFolder.h"
#include "platform/MemoryPolicy.h"
#include "platform/QuitSignals.h"
#include "platform/StoreFolders.h"
#include "platform/services/SessionBus.h"
#include "platform/services/SingleInstance.h"
#include "ui/components/Theme.h"

#include <QApplication>
#include <QFile>
#include <QPalette>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// A bus answers its greeting in milliseconds; a start waits no longer than this for a silent one.
constexpr std::chrono::milliseconds startGreetingTimeout{1000};
// A Vessa started a moment before this one may have its lock and not listen yet.
constexpr std::chrono::milliseconds runningAnswerPatience{2000};

}  // namespace

int main(int argc, char** argv)
{
    using namespace vessa;
    MemoryPolicy::returnLargeBlocksToTheSystem();
    const HomeFolder::Resolution home = HomeFolder::ofThisProcess();
    // Qt's standard places and every tool we start read HOME: they see the folder chosen here.
    if (home.refusal == HomeFolder::Refusal::none && home.fromPasswordDatabase)
        ::setenv("HOME", QFile::encodeName(home.path).constData(), 1);

    // Read before the toolkit is steered away from a silent bus: ours tries it off the main thread.
    const QString busAddress = SessionBus::environmentAddress();
    SessionBus::steerToolkitAwayFromSilentBus(busAddress, startGreetingTimeout);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vessa"));
    QApplication::setApplicationDisplayName(Localization::text(QStringLiteral("app.name")));
    QApplication::setApplicationVersion(QStringLiteral(VESSA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("io.vessa.Vessa"));
    QApplication::setWindowIcon(AppLaunch::applicationIcon());
    Theme::apply(preferredAppearance(app.palette().color(QPalette::Window)));

    auto bus = std::make_shared<SessionBus>(busAddress);
    const std::optional<QString> demoData = demoDataMode();
    const bool demonstration = isDemonstration(demoData);
    // The stores the window's services will write: a start that shares any of their folders
    // with a running Vessa gives way to it. A demonstration writes no store, so it takes no
    // lock and no start gives way to it.
    SingleInstance instance(storeFolders(HomePlaces::at(home.path)));
    const bool guarded = AppLaunch::takesStoreLocks(home, demoData);
    const SingleInstance::Claim claim = guarded ? instance.claim() : SingleInstance::Claim::claimed;
    if (claim == SingleInstance::Claim::heldByAnother) {
        // Another Vessa runs over these stores: it comes forward, this one ends. Its socket
        // first, since the name on the bus may be another Vessa's, over other stores.
        const bool raised = instance.askRunningForward(
            [&bus, connected = std::optional<bool>()]() mutable {
                if (!connected) connected = bus->connectNow();
                return *connected && SingleInstance::activateRunning(bus->connection(), bus->timeout());
            },
            runningAnswerPatience);
        if (!raised) std::fputs("Vessa is already running.\n", stderr);
        return 0;
    }
    if (claim == SingleInstance::Claim::refused) {
        // Two windows over the same stores would overwrite each other's files. Started from the
        // desktop, there is no terminal to read stderr in: the reason is shown too.
        std::fprintf(stderr, "Vessa cannot make sure that it runs only once, so it does not start: %s\n",
                     qPrintable(instance.refusal()));
        InstanceRefusalWindow refusal(instance.obstacles());
        refusal.show();
        app.exec();
        return 1;
    }
    // Every save asks first: a store folder this start could not lock at the claim is locked
    // before its first write, or not written.
    if (guarded) instance.guardSaves();
    bus->connectInBackground();

    const auto window = AppLaunch::firstWindow(
        home,
        [&bus, demonstration](const HomePlaces& places) { return AppServices::production(places, bus, demonstration); },
        {demoData, isRunningForPreviewsOrTests(), nullptr});
    // A logout, a kill, a closed terminal or Ctrl+C ends the run as closing its window does: torn
    // down in order, so that its last settings are saved.
    const QuitSignals quitSignals([&window](int) { window->close(); });
    QObject::connect(&instance, &SingleInstance::activationRequested, window.get(),
                     [&window] { AppLaunch::bringForward(*window); });
    if (guarded) {
        QObject::connect(bus.get(), &SessionBus::settled, &instance, [&instance, &bus](bool connected) {
            if (connected) instance.serve(bus->connection(), bus->timeout());
        });
    }
    window->show();
    return app.exec();
}
