// The demonstration: a model that shows a fixed list and is cut off from the user's files.
#include "viewmodels/CleanupViewModel.h"

#include "ai/EnrichmentStore.h"
#include "model/DemotedPathsStore.h"
#include "model/ScanCacheStore.h"
#include "platform/Clock.h"
#include "viewmodels/DemonstrationSamples.h"
#include "viewmodels/DemonstrationServices.h"

#include <QDir>
#include <QTemporaryDir>

namespace vessa {

std::unique_ptr<CleanupViewModel> CleanupViewModel::heroSample(Services services)
{
    return makeSample(std::move(services), DemonstrationSamples::heroGroups());
}

std::unique_ptr<CleanupViewModel> CleanupViewModel::devsSample(Services services)
{
    return makeSample(std::move(services), DemonstrationSamples::devsGroups());
}

std::unique_ptr<CleanupViewModel> CleanupViewModel::makeSample(Services services, std::vector<CleanupGroup> groups)
{
    // The stores live in a private folder that goes with the last of them, so the real
    // scan cache, enrichment cache and demoted-paths.json are never read, written or deleted.
    auto folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vessa-demonstration-XXXXXX"));
    const QDir dir(folder->path());
    const auto keepFolder = [folder](auto* store) { delete store; };
    std::shared_ptr<ScanCacheStore> scanCache(new ScanCacheStore(dir.filePath(QStringLiteral("scan-cache.json"))),
                                              keepFolder);
    std::shared_ptr<EnrichmentStore> enrichment(
        new EnrichmentStore(dir.filePath(QStringLiteral("enrichment-cache.json")),
                            EnrichmentStore::defaultModelVersion(), EnrichmentStore::defaultDebounce, services.timers,
                            services.clock),
        keepFolder);
    std::shared_ptr<DemotedPathsStore> demoted(
        new DemotedPathsStore(dir.filePath(QStringLiteral("demoted-paths.json"))), keepFolder);

    auto model = std::make_unique<CleanupViewModel>(std::make_shared<DemonstrationExecutor>(), std::move(scanCache),
                                                    std::move(enrichment), std::move(demoted),
                                                    std::make_shared<SilentNotifier>(), std::move(services));
    model->isDemonstration_ = true;
    model->setGroups(std::move(groups));
    model->setFoundTotalBytes(model->totalBytes());
    model->applyDefaultSelection();
    model->setLastScanDate(model->services_.clock->now());
    return model;
}

}  // namespace vessa
