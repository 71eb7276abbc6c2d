// A stand-in for a Vessa start, for the two-process tests: it takes the locks of the store
// folders its environment names, with the same class and folders the application uses, or asks
// the running one to come forward.
// Prints "primary" once it serves (then "activated" when asked forward, and ends, unless
// VESSA_HELPER_STAYS is set), or ends at
// once with status 3 after printing "raised" or "running", or with status 5 after printing
// "refused" when no place could hold the lock. With VESSA_HELPER_LISTEN_AFTER_MS set, it prints
// "locked" once it holds its locks and listens only that many milliseconds later, as a start
// still building its window would; VESSA_HELPER_PATIENCE_MS is how long a second start keeps
// asking (0 when unset).
#include "platform/AppSupport.h"
#include "platform/StoreFolders.h"
#include "platform/services/SessionBus.h"
#include "platform/services/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace vessa;
    using namespace std::chrono_literals;
    QCoreApplication app(argc, argv);
    SessionBus bus(SessionBus::environmentAddress(), 2s);
    const QStringList folders = storeFolders(HomePlaces::fromEnvironment());
    SingleInstance instance(folders);
    const int listenAfterMs = qEnvironmentVariableIntValue("VESSA_HELPER_LISTEN_AFTER_MS");
    const int patienceMs = qEnvironmentVariableIntValue("VESSA_HELPER_PATIENCE_MS");
    const SingleInstance::Claim claim =
        instance.claim(listenAfterMs > 0 ? SingleInstance::Listening::later : SingleInstance::Listening::now);
    if (claim == SingleInstance::Claim::refused) {
        std::puts("refused");
        return 5;
    }
    if (claim == SingleInstance::Claim::heldByAnother) {
        const bool raised = instance.askRunningForward(
            [&bus] { return bus.connectNow() && SingleInstance::activateRunning(bus.connection(), bus.timeout()); },
            std::chrono::milliseconds(patienceMs));
        std::puts(raised ? "raised" : "running");
        return 3;
    }
    instance.guardSaves();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&folders, &input] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        QString said = QStringLiteral("saved");
        for (const QString& folder : folders) {
            if (AppSupport::writeAtomically(folder + QStringLiteral("/storage-inventory.json"), "{}"))
                said += QLatin1Char(' ') + folder;
        }
        std::puts(qPrintable(said));
        std::fflush(stdout);
    });
    const bool stays = qEnvironmentVariableIsSet("VESSA_HELPER_STAYS");
    QObject::connect(&instance, &SingleInstance::activationRequested, &app, [stays] {
        std::puts("activated");
        std::fflush(stdout);
        if (!stays) QCoreApplication::exit(0);
    });
    QObject::connect(&instance, &SingleInstance::serving, &app, [](bool ownsName) {
        std::puts(ownsName ? "primary serving" : "primary");
        std::fflush(stdout);
    });
    if (listenAfterMs > 0) {
        std::puts("locked");
        std::fflush(stdout);
        QTimer::singleShot(listenAfterMs, &app, [&instance] { instance.listen(); });
    }
    bus.connectNow();
    instance.serve(bus.connection(), bus.timeout());
    // Never outlives its test by long.
    QTimer::singleShot(60s, &app, [] { QCoreApplication::exit(4); });
    return app.exec();
}
