#include "engine/DiskVolumeReading.h"
#include "engine/NotificationDelivering.h"
#include "model/Environment.h"
#include "model/NotificationPreferences.h"
#include "model/ScanCacheStore.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "viewmodels/CleanupViewModel.h"
#include "viewmodels/ScanAlerts.h"

#include <QPointer>

// The scan-cache save and the alerts that follow a scan.
namespace vessa {

void CleanupViewModel::persistScanCache()
{
    ScanCacheSnapshot snapshot;
    snapshot.scanDate = lastScanDate_.value_or(services_.clock->now());
    snapshot.foundTotalBytes = foundTotalBytes_;
    snapshot.lastCleanupDate = lastCleanupDate_;
    snapshot.lastCleanupFreedBytes = lastCleanupFreedBytes_;
    snapshot.probeFingerprints = cachedProbeFingerprints_;
    // Encoding and writing a long list stay off the main thread; one writer keeps the order.
    // The writer copies the list too: shared, it is copied before the model changes it in place.
    scanCacheWriter_.async([store = scanCacheStore_, snapshot = std::move(snapshot),
                            list = std::shared_ptr<const std::vector<CleanupGroup>>(list_)]() mutable {
        snapshot.groups = *list;
        store->save(snapshot);
    });
}

void CleanupViewModel::waitForScanCacheWrites()
{
    scanCacheWriter_.sync([] {});
}

// One round of alerts: the kinds still to hand over. It belongs to the scan that was last started
// when it began, and ends when another scan starts.
struct CleanupViewModel::AlertRound {
    quint64 generation = 0;
    std::vector<NotificationAlertKind> kinds;
    std::size_t next = 0;
    qint64 availableBytes = 0;
    QDateTime now;
    std::function<void()> done;
};

void CleanupViewModel::sendScanNotifications(std::function<void()> done)
{
    if (isRunningForPreviewsOrTests()) {
        if (done) done();
        return;
    }
    ScanAlerts::Situation situation;
    for (const auto& group : groups()) {
        if (!previousGroupIDs_.contains(group.id)) {
            situation.hasNewGroup = true;
            break;
        }
    }
    situation.foundTotalBytes = foundTotalBytes_;
    situation.previousRecoverableBytes = notificationPreviousRecoverableBytes_;
    situation.preferences = NotificationPreferencesStorage::loadPreferences(*services_.userDefaults);
    situation.availableBytes = services_.volumeReader->read().availableBytes;
    situation.now = services_.clock->now();
    const NotificationLastFired stored = NotificationPreferencesStorage::loadLastFired(*services_.userDefaults);
    situation.lastFired = ScanAlerts::withFutureDatesAsNow(stored, situation.now);
    if (situation.lastFired != stored) {
        NotificationPreferencesStorage::saveLastFired(situation.lastFired, *services_.userDefaults);
    }

    auto round = std::make_shared<AlertRound>();
    round->generation = scanGeneration_;
    round->kinds = ScanAlerts::chooseKinds(situation);
    round->availableBytes = situation.availableBytes;
    round->now = situation.now;
    round->done = std::move(done);
    deliverNextAlert(std::move(round));
}

void CleanupViewModel::deliverNextAlert(std::shared_ptr<AlertRound> round)
{
    NotificationAlertKind kind{};
    for (;;) {
        // A newer scan ends the round: its own alerts come from its own end.
        if (round->generation != scanGeneration_ || round->next == round->kinds.size()) {
            if (auto done = std::exchange(round->done, {})) done();
            return;
        }
        kind = round->kinds[round->next++];
        // One delivery per kind per cool-down: not while another round hands it over, nor once
        // an earlier round recorded it.
        if (alertsInFlight_.contains(kind)) continue;
        const auto lastFired = NotificationPreferencesStorage::loadLastFired(*services_.userDefaults);
        if (ScanAlerts::isCoolingDown(kind, lastFired, round->now)) continue;
        break;
    }
    alertsInFlight_.insert(kind);

    // The first of the answer and the time-out settles the delivery; the other is ignored.
    struct Pending {
        bool settled = false;
        std::shared_ptr<TimerHandle> timeout;
    };
    auto pending = std::make_shared<Pending>();
    const auto settle = [self = QPointer<CleanupViewModel>(this), round, kind, pending](bool delivered) {
        if (pending->settled) return;
        pending->settled = true;
        pending->timeout.reset();
        if (!self) return;
        self->alertsInFlight_.erase(kind);
        // Only alerts that reached the user start their cool-down.
        if (delivered) self->recordAlertFired(kind, round->now);
        self->deliverNextAlert(round);
    };
    pending->timeout = services_.timers->after(
        std::chrono::duration_cast<std::chrono::milliseconds>(ScanAlerts::answerTimeout), [settle] { settle(false); });
    // The found total is read anew for each kind: other work may have changed it meanwhile.
    notificationService_->deliver(kind, round->availableBytes, foundTotalBytes_,
                                  [settle](bool delivered) { settle(delivered); });
}

void CleanupViewModel::recordAlertFired(NotificationAlertKind kind, const QDateTime& at)
{
    NotificationLastFired record = NotificationPreferencesStorage::loadLastFired(*services_.userDefaults);
    record[kind] = at;
    NotificationPreferencesStorage::saveLastFired(record, *services_.userDefaults);
}

}  // namespace vessa
