/*
 * Builds the production AppServices: one object per service, wired to the home folder, the session
 * bus and the environment. The parameterless overload makes its own bus, starts it connecting and
 * hands it to the main overload. Services that need the bus get a function that reaches it through
 * a weak pointer, so they can be built before the bus answers. Later services are built from
 * earlier ones (locations, defaults, accessGate, clock, timers), which fixes the order of the
 * steps.
 */
#include "app/AppServices.h"

#include "ai/EnrichmentStore.h"
#include "engine/DiskVolumeService.h"
#include "engine/NotificationService.h"
#include "engine/SystemCleanupExecutor.h"
#include "model/DemotedPathsStore.h"
#include "model/ScanCacheStore.h"
#include "model/StorageInventoryStore.h"
#include "platform/Clock.h"
#include "platform/FullDiskAccessGate.h"
#include "platform/Locations.h"
#include "platform/UnavailableLanguageModel.h"
#include "platform/Updater.h"
#include "platform/UserDefaults.h"
#include "platform/gui/FileManagerRevealer.h"
#include "viewmodels/CleanupViewModel.h"
#include "platform/services/FreedesktopNotificationCenter.h"
#include "platform/services/SessionBus.h"
#include "viewmodels/BackgroundScanCoordinator.h"
#include "viewmodels/BackgroundScanScheduler.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace vessa {

AppServices AppServices::production(bool demonstration)
{
    auto sessionBus = std::make_shared<SessionBus>(SessionBus::environmentAddress());
    // Starts connecting without waiting, so start-up goes on while the bus is reached.
    sessionBus->connectInBackground();
    return production(HomePlaces::fromEnvironment(), std::move(sessionBus), demonstration);
}

AppServices AppServices::production(const HomePlaces& places, std::shared_ptr<SessionBus> sessionBus,
                                    bool demonstration)
{
    AppServices services;
    services.places = places;
    services.sessionBus = std::move(sessionBus);
    // Only a weak pointer is captured, so the services holding this lambda do not keep the bus
    // alive. Once the bus is gone, each call yields a connection under a name nothing here opens.
    const std::weak_ptr<SessionBus> weakBus = services.sessionBus;
    const auto bus = [weakBus] {
        const auto alive = weakBus.lock();
        return alive ? alive->connection() : QDBusConnection(QStringLiteral("vessa-no-bus"));
    };
    services.locations = std::make_shared<Locations>(services.places, Locations::environmentSnapshot());
    services.clock = std::make_shared<SystemClock>();
    services.timers = std::make_shared<QtTimers>();
    // A demonstration keeps its preferences in memory: the real defaults.json is neither read
    // nor written.
    services.defaults = demonstration ? std::make_shared<UserDefaults>()
                                      : std::make_shared<UserDefaults>(UserDefaults::standardFilePath(services.places),
                                                                       services.places.home);
    services.volumeReader = std::make_shared<DiskVolumeService>(std::make_shared<StatvfsVolumeReadings>(services.places.home));
    services.notifications = std::make_shared<NotificationService>(
        std::make_shared<FreedesktopNotificationCenter>(bus, services.sessionBus->timeout()));
    // Built after locations and defaults, which are dereferenced for the executor and the updater
    // and so must already be set.
    services.executor = std::make_shared<SystemCleanupExecutor>(*services.locations);
    services.languageModel = std::make_shared<UnavailableLanguageModel>();
    services.revealer = std::make_shared<FileManagerRevealer>(FileManagerRevealer::BusAccess(bus),
                                                              FileManagerRevealer::desktopFolderOpener());
    services.updater = std::make_shared<SystemPackagesUpdater>(*services.defaults);
    services.accessGate = std::make_shared<GrantedDiskAccessGate>();
    services.scheduler = std::make_shared<BackgroundScanScheduler>(
        BackgroundScanScheduler::Services{services.clock, services.timers, services.defaults});
    // The check holds the gate itself and asks it afresh on every call, rather than using an
    // answer read once while building.
    const std::shared_ptr<const FullDiskAccessGate> gate = services.accessGate;
    services.scheduler->hasFullDiskAccess = [gate] { return gate->hasFullDiskAccess(); };
    services.coordinator = std::make_shared<BackgroundScanCoordinator>();
    services.scanCacheFile = ScanCacheStore::defaultFileURL();
    services.enrichmentCacheFile = EnrichmentStore::defaultFileURL();
    services.demotedPathsFile = DemotedPathsStore::defaultFileURL();
    // A demonstration leaves this empty, so Home keeps its inventory in memory; the other three
    // store files still get their default paths.
    if (!demonstration) services.storageInventoryFile = StorageInventoryStore::defaultFileURL();
    services.version = QCoreApplication::applicationVersion();
    return services;
}

}  // namespace vessa
