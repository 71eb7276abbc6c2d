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
    snapshot.groups = groups_;
    snapshot.lastCleanupDate = lastCleanupDate_;
    snapshot.lastCleanupFreedBytes = lastCleanupFreedBytes_;
    snapshot.probeFingerprints = cachedProbeFingerprints_;
    // Encoding and writing a long list stay off the main thread; one writer keeps the order.
    scanCacheWriter_.async([store = scanCacheStore_, snapshot = std::move(snapshot)] { store->save(snapshot); });
}

void CleanupViewModel::waitForScanCacheWrites()
{
    scanCacheWriter_.sync([] {});
}

// One round of alerts: the kinds still to hand over and the record they update.
struct CleanupViewModel::AlertRound {
    std::vector<NotificationAlertKind> kinds;
    std::size_t next = 0;
    qint64 availableBytes = 0;
    QDateTime now;
    NotificationLastFired record;
    bool anyDelivered = false;
    std::function<void()> done;
};

void CleanupViewModel::sendScanNotifications(std::function<void()> done)
{
    if (isRunningForPreviewsOrTests()) {
        if (done) done();
        return;
    }
    ScanAlerts::Situation situation;
    for (const auto& group : groups_) {
        if (!previousGroupIDs_.contains(group.id)) {
            situation.hasNewGroup = true;
            break;
        }
    }
    situation.foundTotalBytes = foundTotalBytes_;
    situation.previousRecoverableBytes = notificationPreviousRecoverableBytes_;
    situation.preferences = NotificationPreferencesStorage::loadPreferences(*services_.userDefaults);
    situation.availableBytes = services_.volumeReader->read().availableBytes;
    situation.lastFired = NotificationPreferencesStorage::loadLastFired(*services_.userDefaults);
    situation.now = services_.clock->now();

    auto round = std::make_shared<AlertRound>();
    round->kinds = ScanAlerts::chooseKinds(situation);
    if (round->kinds.empty()) {
        if (done) done();
        return;
    }
    round->availableBytes = situation.availableBytes;
    round->now = situation.now;
    round->record = std::move(situation.lastFired);
    round->done = std::move(done);
    deliverNextAlert(std::move(round));
}

void CleanupViewModel::deliverNextAlert(std::shared_ptr<AlertRound> round)
{
    if (round->next == round->kinds.size()) {
        // Only alerts that reached the user start their cool-down.
        if (round->anyDelivered) NotificationPreferencesStorage::saveLastFired(round->record, *services_.userDefaults);
        if (round->done) round->done();
        return;
    }
    const NotificationAlertKind kind = round->kinds[round->next++];
    // The found total is read anew for each kind: other work may have changed it meanwhile.
    notificationService_->deliver(kind, round->availableBytes, foundTotalBytes_,
                                  [self = QPointer<CleanupViewModel>(this), round, kind](bool delivered) {
                                      if (!self) return;
                                      if (delivered) {
                                          round->record[kind] = round->now;
                                          round->anyDelivered = true;
                                      }
                                      self->deliverNextAlert(round);
                                  });
}

}  // namespace vessa
