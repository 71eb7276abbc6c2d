#pragma once

#include "platform/HomePlaces.h"

#include <QString>

#include <memory>

namespace vessa {

class BackgroundScanCoordinator;
class BackgroundScanScheduler;
class CleanupExecuting;
class Clock;
class DiskVolumeReading;
class FileRevealing;
class FullDiskAccessGate;
class LanguageModel;
class Locations;
class NotificationDelivering;
class SessionBus;
class Timers;
class Updater;
class UserDefaults;

// Every long-lived object the application works with, built once at start-up and handed down.
// Nothing below the application reaches for a process-wide default instead.
struct AppServices {
    HomePlaces places;
    // Reached off the main thread; the services that use it see no bus until it answers.
    std::shared_ptr<SessionBus> sessionBus;
    std::shared_ptr<const Locations> locations;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Timers> timers;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<const DiskVolumeReading> volumeReader;
    std::shared_ptr<NotificationDelivering> notifications;
    std::shared_ptr<CleanupExecuting> executor;
    std::shared_ptr<LanguageModel> languageModel;
    std::shared_ptr<FileRevealing> revealer;
    std::shared_ptr<Updater> updater;
    std::shared_ptr<const FullDiskAccessGate> accessGate;
    // The background refresh: scheduled once per process, pointed at the window's cleanup list.
    std::shared_ptr<BackgroundScanScheduler> scheduler;
    std::shared_ptr<BackgroundScanCoordinator> coordinator;
    // The files of the stores; the production ones live in the application's data folder.
    QString scanCacheFile;
    QString enrichmentCacheFile;
    QString demotedPathsFile;
    QString storageInventoryFile;  // empty: Home keeps its measurement in memory only
    QString version;       // the application's version, empty when unknown
    QString contactEmail;  // empty: the About tab shows no contact section

    // The production objects, over the given home folder and the process's environment. Needs
    // the application object; never waits for the session bus. A demonstration reads and writes
    // none of the real stores.
    static AppServices production(const HomePlaces& places, std::shared_ptr<SessionBus> sessionBus,
                                  bool demonstration = false);
    // The same over $HOME as it stands, with a session bus of its own (for tools that run
    // outside the application).
    static AppServices production(bool demonstration = false);
};

}  // namespace vessa
