#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace vessa {

class BackgroundScanScheduler;
class CleanupViewModel;

// What a background fire does: an incremental scan on the cleanup list, unless its model is
// gone, busy or a demonstration. Holds the model weakly. Main thread only.
class BackgroundScanCoordinator final : public QObject {
    Q_OBJECT

public:
    explicit BackgroundScanCoordinator(QObject* parent = nullptr);

    // The process's coordinator, created on first use without a model.
    static BackgroundScanCoordinator& shared();

    void setViewModel(CleanupViewModel* model);
    CleanupViewModel* viewModel() const { return viewModel_.data(); }

    // The scheduler's busy test: the model exists and scans or deletes.
    bool isScanActive() const;

    // Starts the incremental scan and calls done once when it has ended; at once when there
    // is nothing to scan, the model is busy or it shows demonstration data. A model released
    // mid-scan ends the run too.
    void run(std::function<void()> done);

private:
    QPointer<CleanupViewModel> viewModel_;
};

// The main interface's wiring, in this order: the coordinator's model, the scheduler's busy
// test and fire action over the coordinator, then the scheduling (once per process).
void connectBackgroundRefresh(BackgroundScanScheduler& scheduler, BackgroundScanCoordinator& coordinator,
                              CleanupViewModel* model);

}  // namespace vessa
