/*
 * Turns the demonstration switch into a choice of cleanup list and builds a window's two view
 * models from the application's services. make copies the shared service pointers into each
 * model's own service set, so both models share one clock, one set of timers, the same places and
 * the same defaults; only the cleanup choice decides which stores get created.
 */
#include "app/WindowModels.h"

#include "ai/EnrichmentStore.h"
#include "app/AppServices.h"
#include "model/DemotedPathsStore.h"
#include "model/ScanCacheStore.h"
#include "model/StorageInventoryStore.h"
#include "platform/StoreFolders.h"
#include "platform/UserDefaults.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/HomeViewModel.h"

namespace vessa {

CleanupModelChoice cleanupModelChoice(const std::optional<QString>& demoDataMode)
{
    if (!demoDataMode) return CleanupModelChoice::production;
    if (*demoDataMode == QStringLiteral("devs")) return CleanupModelChoice::developerSample;
    if (*demoDataMode == QStringLiteral("1") || *demoDataMode == QStringLiteral("hero")) {
        return CleanupModelChoice::heroSample;
    }
    // An unrecognised value such as "x" lands here as production, so isDemonstration is false, yet
    // startsFirstScan still sees a switch and starts no first scan.
    return CleanupModelChoice::production;
}

bool isDemonstration(const std::optional<QString>& demoDataMode)
{
    return cleanupModelChoice(demoDataMode) != CleanupModelChoice::production;
}

bool startsFirstScan(const std::optional<QString>& demoDataMode, bool isDevelopmentHost)
{
    // Only presence is tested, not the value: "devs", "" and "x" all stop the first scan, as does
    // a development host.
    return !isDevelopmentHost && !demoDataMode.has_value();
}

WindowModels WindowModels::make(const AppServices& services, const std::optional<QString>& demoDataMode,
                                bool isDevelopmentHost)
{
    // Filled once and moved into whichever cleanup model the switch picks; only one case runs, so
    // it is moved exactly once.
    CleanupViewModel::Services cleanupServices;
    cleanupServices.places = services.places;
    cleanupServices.locations = services.locations;
    cleanupServices.clock = services.clock;
    cleanupServices.timers = services.timers;
    cleanupServices.userDefaults = services.defaults;
    cleanupServices.volumeReader = services.volumeReader;
    cleanupServices.languageModel = services.languageModel;

    WindowModels models;
    // Only the production case creates the scan cache, enrichment and demoted-path stores over
    // their files; a sample gets just the services.
    switch (cleanupModelChoice(demoDataMode)) {
    case CleanupModelChoice::developerSample:
        models.cleanup = CleanupViewModel::devsSample(std::move(cleanupServices));
        break;
    case CleanupModelChoice::heroSample:
        models.cleanup = CleanupViewModel::heroSample(std::move(cleanupServices));
        break;
    case CleanupModelChoice::production:
        models.cleanup = std::make_unique<CleanupViewModel>(
            services.executor, std::make_shared<ScanCacheStore>(services.scanCacheFile),
            std::make_shared<EnrichmentStore>(services.enrichmentCacheFile, EnrichmentStore::defaultModelVersion(),
                                              EnrichmentStore::defaultDebounce, services.timers, services.clock),
            std::make_shared<DemotedPathsStore>(services.demotedPathsFile), services.notifications,
            std::move(cleanupServices));
        break;
    }

    HomeViewModel::Services homeServices;
    homeServices.volumeReader = services.volumeReader;
    // Without a file (a demonstration) Home keeps its figures in memory.
    if (!services.storageInventoryFile.isEmpty())
        homeServices.store = std::make_shared<StorageInventoryStore>(services.storageInventoryFile);
    homeServices.clock = services.clock;
    homeServices.timers = services.timers;
    homeServices.places = services.places;
    homeServices.locations = services.locations;
    homeServices.ownFolders = storeFolders(services.places);
    // Captured by value, so the function keeps the defaults alive for as long as Home holds it; an
    // unset key reads as enabled.
    const std::shared_ptr<UserDefaults> defaults = services.defaults;
    homeServices.isBackgroundRefreshEnabled = [defaults] {
        return defaults->boolValue(QString::fromLatin1(UserDefaultsKeys::backgroundRefreshEnabled)).value_or(true);
    };
    homeServices.isDevelopmentHost = isDevelopmentHost;
    models.home = std::make_unique<HomeViewModel>(std::move(homeServices));
    return models;
}

}  // namespace vessa
