/*
 * Assembles an AppServices bundle over a temporary home, a manual clock started at the current UTC
 * time, in-memory defaults and fakes. Every services() call shares the fixture's clock, defaults,
 * volume, notifications, updater and gate, while building fresh locations, executor, language
 * model, revealer, scheduler and coordinator. seedInventory writes a stored measurement that those
 * services can find.
 */
#pragma once

#include "UiFakes.h"

#include "app/AppServices.h"
#include "engine/StorageInventoryService.h"
#include "model/StorageInventory.h"
#include "model/StorageInventoryStore.h"
#include "platform/Locations.h"
#include "platform/UnavailableLanguageModel.h"
#include "platform/UserDefaults.h"
#include "platform/gui/FileRevealing.h"
#include "viewmodels/BackgroundScanCoordinator.h"
#include "viewmodels/BackgroundScanScheduler.h"
#include "viewmodels/DemonstrationServices.h"

#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <QDateTime>

#include <memory>

namespace vessa::test {

class NoRevealer final : public FileRevealing {
public:
    // Ignores every reveal request.
    void reveal(const QString&) override {}
};

// Everything a main window needs, over a temporary home folder, a manual clock, defaults in
// memory and fakes for the volume, notifications, updates and the access gate.
struct AppFixture {
    TempHome home;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    std::shared_ptr<FakeVolumeReader> volume = std::make_shared<FakeVolumeReader>();
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    std::shared_ptr<FakeDiskAccessGate> gate = std::make_shared<FakeDiskAccessGate>();

    // Tests begin with access granted unless they revoke it.
    AppFixture() { gate->granted = true; }

    // Paths of the application's data files, under .local/share/Vessa in the fake home.
    QString file(const QString& name) const { return home.path() + QStringLiteral("/.local/share/Vessa/") + name; }

    AppServices services() const
    {
        AppServices s;
        s.places = HomePlaces::at(home.path());
        s.locations = std::make_shared<Locations>(s.places, Locations::Environment{});
        s.clock = clock;
        // The manual clock serves both as wall clock and timer source, so advancing it drives the
        // application's timers.
        s.timers = clock;
        s.defaults = defaults;
        s.volumeReader = volume;
        s.notifications = notifications;
        s.executor = std::make_shared<DemonstrationExecutor>();
        s.languageModel = std::make_shared<UnavailableLanguageModel>();
        s.revealer = std::make_shared<NoRevealer>();
        s.updater = updater;
        s.accessGate = gate;
        s.scheduler = std::make_shared<BackgroundScanScheduler>(
            BackgroundScanScheduler::Services{clock, clock, defaults});
        s.coordinator = std::make_shared<BackgroundScanCoordinator>();
        s.scanCacheFile = file(QStringLiteral("scan-cache.json"));
        s.enrichmentCacheFile = file(QStringLiteral("enrichment-cache.json"));
        s.demotedPathsFile = file(QStringLiteral("demoted-paths.json"));
        s.storageInventoryFile = file(QStringLiteral("storage-inventory.json"));
        s.version = QStringLiteral("0.1");
        return s;
    }

    // A measurement taken just now, so that Home shows it without measuring again.
    void seedInventory(const std::vector<std::pair<QString, qint64>>& sizes) const
    {
        // Starts from this home's placeholder buckets and gives each bucket whose id matches an
        // entry in sizes that entry's bytes. Entries with no matching bucket are ignored, and a
        // later duplicate id wins.
        auto buckets = StorageInventoryService::placeholderBuckets(Locations(HomePlaces::at(home.path()), {}));
        qint64 used = 0;
        for (auto& bucket : buckets) {
            for (const auto& [id, bytes] : sizes) {
                if (bucket.id == id) bucket.bytes = bytes;
            }
            used += bucket.bytes;
        }
        // Stamped with clock->now(), the saved total is the buckets' sum plus a fixed
        // 40'000'000'000 bytes.
        StorageInventoryStore(file(QStringLiteral("storage-inventory.json"))).save({clock->now(), used + 40'000'000'000, buckets});
        // The fake volume's total is that same figure plus its available bytes; for example,
        // buckets summing to 5'000'000'000 with 1'000 available give 45'000'001'000.
        volume->info.totalBytes = used + 40'000'000'000 + volume->info.availableBytes;
    }
};

}  // namespace vessa::test
