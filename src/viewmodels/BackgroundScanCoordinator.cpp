/*
 * Connects the background scheduler to the cleanup view model: it holds the model through a
 * QPointer, starts an incremental scan on each fire and makes sure the fire's completion runs
 * once. connectBackgroundRefresh installs the busy test and fire action as closures over a guarded
 * pointer, then starts the schedule.
 */
#include "viewmodels/BackgroundScanCoordinator.h"

#include "viewmodels/BackgroundScanScheduler.h"
#include "viewmodels/CleanupViewModel.h"

#include <memory>

namespace vessa {

BackgroundScanCoordinator::BackgroundScanCoordinator(QObject* parent) : QObject(parent) {}

BackgroundScanCoordinator& BackgroundScanCoordinator::shared()
{
    static BackgroundScanCoordinator* instance = new BackgroundScanCoordinator();
    return *instance;
}

void BackgroundScanCoordinator::setViewModel(CleanupViewModel* model)
{
    viewModel_ = model;
}

bool BackgroundScanCoordinator::isScanActive() const
{
    return viewModel_ && viewModel_->phase().isBusy();
}

void BackgroundScanCoordinator::run(std::function<void()> done)
{
    CleanupViewModel* model = viewModel_.data();
    // Every skipped case still calls done at once, so the scheduler's fire ends and later ticks
    // are not held back.
    if (!model || isScanActive() || model->isDemonstration()) {
        if (done) done();
        return;
    }
    // The model ends the run when its scan ends; a model that goes first ends it on its way out.
    struct Once {
        std::function<void()> done;
        QMetaObject::Connection onDestroyed;
        void end()
        {
            // Dropping the destroyed connection and emptying done make any second end, from the
            // scan callback or from destruction, do nothing.
            QObject::disconnect(onDestroyed);
            if (auto call = std::exchange(done, {})) call();
        }
    };
    auto once = std::make_shared<Once>();
    once->done = std::move(done);
    // Using this as the context means the connection goes away if the coordinator is destroyed
    // first.
    once->onDestroyed = connect(model, &QObject::destroyed, this, [once] { once->end(); });
    model->startScan(true, [once] { once->end(); });
}

void connectBackgroundRefresh(BackgroundScanScheduler& scheduler, BackgroundScanCoordinator& coordinator,
                              CleanupViewModel* model)
{
    coordinator.setViewModel(model);
    // Both closures check the guarded pointer, so a destroyed coordinator reads as not busy and a
    // fire just completes.
    QPointer<BackgroundScanCoordinator> guarded(&coordinator);
    scheduler.isScanActive = [guarded] { return guarded && guarded->isScanActive(); };
    scheduler.onFire = [guarded](BackgroundScanScheduler::Completion done) {
        if (!guarded) {
            done();
            return;
        }
        guarded->run(std::move(done));
    };
    scheduler.scheduleIfNeeded();
}

}  // namespace vessa
