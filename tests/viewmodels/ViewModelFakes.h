#pragma once

// Fakes and a fixture for the view-model tests: the collaborators a cleanup view model is
// built with, each recording what it was asked and answering as the test says.

#include "ai/CleanupEnrichmentService.h"
#include "ai/CleanupReviewService.h"
#include "ai/EnrichmentStore.h"
#include "engine/CleanupExecuting.h"
#include "engine/DeletionErrors.h"
#include "engine/DiskVolumeReading.h"
#include "engine/NotificationDelivering.h"
#include "model/DemotedPathsStore.h"
#include "model/ScanCacheStore.h"
#include "platform/HomePlaces.h"
#include "platform/UserDefaults.h"
#include "support/EventPump.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"
#include "viewmodels/CleanupViewModel.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace vessa::test {

// Deletes nothing; records the items and the thread of each call; fails the ids it is told to.
// Says it freed each item's listed size unless told otherwise.
class FakeExecutor final : public CleanupExecuting {
public:
    qint64 deleteItem(const ScannableItem& item) override
    {
        std::function<void(const ScannableItem&)> hook;
        qint64 freed = item.size;
        {
            std::lock_guard held(mutex_);
            deleted_.push_back(item);
            threads_.push_back(QThread::currentThread());
            hook = onDelete;
            if (failures_.contains(item.id)) throw DeletionError(item.name, failures_.at(item.id));
            if (freed_.contains(item.id)) freed = freed_.at(item.id);
        }
        if (hook) hook(item);
        return freed;
    }

    void freeBytes(const FileUrl& id, qint64 bytes)
    {
        std::lock_guard held(mutex_);
        freed_[id] = bytes;
    }

    void failItem(const FileUrl& id, const QString& message)
    {
        std::lock_guard held(mutex_);
        failures_[id] = message;
    }
    std::vector<ScannableItem> deleted() const
    {
        std::lock_guard held(mutex_);
        return deleted_;
    }
    std::vector<QThread*> threads() const
    {
        std::lock_guard held(mutex_);
        return threads_;
    }

    // Runs on the deleting thread after each item is recorded (a latch, for instance).
    std::function<void(const ScannableItem&)> onDelete;

private:
    mutable std::mutex mutex_;
    std::vector<ScannableItem> deleted_;
    std::vector<QThread*> threads_;
    std::map<FileUrl, QString> failures_;
    std::map<FileUrl, qint64> freed_;
};

// Shows nothing. Keeps each request until the test answers it, as the real notifier answers
// only after the call returned.
class FakeNotifier final : public NotificationDelivering {
public:
    struct Delivery {
        NotificationAlertKind kind;
        qint64 lowSpaceBytes = 0;
        qint64 opportunityBytes = 0;
    };

    void requestAuthorization(std::function<void(bool)> completion) override
    {
        authorizationRequests += 1;
        if (completion) completion(grantAuthorization);
    }

    void deliver(NotificationAlertKind kind, qint64 lowSpaceBytes, qint64 opportunityBytes,
                 std::function<void(bool)> completion) override
    {
        deliveries.push_back({kind, lowSpaceBytes, opportunityBytes});
        pending_.push_back(std::move(completion));
    }

    int pendingCount() const { return static_cast<int>(pending_.size()); }
    // Answers the oldest request; false when none waits.
    bool answerNext(bool delivered)
    {
        if (pending_.empty()) return false;
        auto completion = std::move(pending_.front());
        pending_.pop_front();
        if (completion) completion(delivered);
        return true;
    }
    // Answers every request, also those made while answering; returns how many.
    int answerAll(bool delivered)
    {
        int answered = 0;
        while (answerNext(delivered)) ++answered;
        return answered;
    }

    std::vector<Delivery> deliveries;
    int authorizationRequests = 0;
    bool grantAuthorization = true;

private:
    std::deque<std::function<void(bool)>> pending_;
};

class FakeVolumeReader final : public DiskVolumeReading {
public:
    DiskVolumeInfo read() const override
    {
        reads += 1;
        return info;
    }

    DiskVolumeInfo info{500'000'000'000, 50'000'000'000, QStringLiteral("Home"), AvailableSpaceMetric::standard};
    mutable int reads = 0;
};

// Records each pass and hands its callbacks to the test, which sends patches and ends it.
class FakeEnricher final : public CleanupEnriching {
public:
    struct Pass {
        std::vector<CleanupGroup> groups;
        std::function<void(EnrichmentPatch)> onPatch;
        std::function<void()> onFinished;
        std::stop_token token;
    };

    StreamHandle enrich(const std::vector<CleanupGroup>& groups, std::function<void(EnrichmentPatch)> onPatch,
                        std::function<void()> onFinished) override
    {
        std::stop_source source;
        passes.push_back({groups, std::move(onPatch), std::move(onFinished), source.get_token()});
        return StreamHandle(std::move(source));
    }

    // Delivers a patch to the last pass unless it was cancelled.
    void send(EnrichmentPatch patch)
    {
        auto& pass = passes.back();
        if (!pass.token.stop_requested() && pass.onPatch) pass.onPatch(std::move(patch));
    }
    void finish()
    {
        auto& pass = passes.back();
        if (!pass.token.stop_requested() && pass.onFinished) pass.onFinished();
    }

    std::vector<Pass> passes;
};

class FakeReviewer final : public CleanupReviewing {
public:
    struct Pass {
        std::vector<CleanupGroup> groups;
        std::vector<ScanReviewCandidate> candidates;
        std::function<void(std::vector<ReviewPatch>)> onFinished;
        std::stop_token token;
    };

    StreamHandle review(const std::vector<CleanupGroup>& groups, const std::vector<ScanReviewCandidate>& candidates,
                        std::function<void(std::vector<ReviewPatch>)> onFinished) override
    {
        std::stop_source source;
        passes.push_back({groups, candidates, std::move(onFinished), source.get_token()});
        return StreamHandle(std::move(source));
    }

    void finish(std::vector<ReviewPatch> patches)
    {
        auto& pass = passes.back();
        if (!pass.token.stop_requested() && pass.onFinished) pass.onFinished(std::move(patches));
    }

    std::vector<Pass> passes;
};

// A cleanup view model's world in a temporary folder: a fake home, the three store files, a
// manual clock, defaults in memory and the fakes. make() builds a model over it; the stores
// persist across models, as the files do across launches.
class ViewModelWorld {
public:
    ViewModelWorld()
        : clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC))),
          defaults(std::make_shared<UserDefaults>()),
          volume(std::make_shared<FakeVolumeReader>()),
          notifier(std::make_shared<FakeNotifier>()),
          executor(std::make_shared<FakeExecutor>())
    {
        home.makeFolder(QStringLiteral("app-data"));
    }

    QString scanCachePath() const { return home.at(QStringLiteral("app-data/scan-cache.json")); }
    QString enrichmentCachePath() const { return home.at(QStringLiteral("app-data/enrichment-cache.json")); }
    QString demotedPathsPath() const { return home.at(QStringLiteral("app-data/demoted-paths.json")); }

    std::shared_ptr<ScanCacheStore> scanCacheStore()
    {
        if (!scanCache_) scanCache_ = std::make_shared<ScanCacheStore>(scanCachePath());
        return scanCache_;
    }
    std::shared_ptr<EnrichmentStore> enrichmentStore()
    {
        if (!enrichments_) {
            enrichments_ =
                std::make_shared<EnrichmentStore>(enrichmentCachePath(), EnrichmentStore::defaultModelVersion(),
                                                  EnrichmentStore::defaultDebounce, clock, clock);
        }
        return enrichments_;
    }
    std::shared_ptr<DemotedPathsStore> demotedPathsStore()
    {
        if (!demoted_) demoted_ = std::make_shared<DemotedPathsStore>(demotedPathsPath());
        return demoted_;
    }

    CleanupViewModel::Services services() const
    {
        CleanupViewModel::Services services;
        services.places = HomePlaces::at(home.path());
        services.clock = clock;
        services.timers = clock;
        services.userDefaults = defaults;
        services.volumeReader = volume;
        services.isEnrichmentAvailable = [] { return false; };
        services.isReviewAvailable = [] { return false; };
        return services;
    }

    // A model whose restore has ended, as the application sees it once the list is on screen.
    // services: the world's, changed by the caller (another scan engine, say).
    std::unique_ptr<CleanupViewModel> make() { return make(services()); }
    std::unique_ptr<CleanupViewModel> make(CleanupViewModel::Services services)
    {
        return restored(makeRestoring(std::move(services)));
    }
    // A model whose list came from scan-cache.json, as at a normal start.
    std::unique_ptr<CleanupViewModel> makeRestored(std::vector<CleanupGroup> groups)
    {
        ScanCacheSnapshot snapshot;
        snapshot.scanDate = clock->now();
        snapshot.groups = std::move(groups);
        scanCacheStore()->save(snapshot);
        return make();
    }
    std::unique_ptr<CleanupViewModel> makeRestoring() { return makeRestoring(services()); }
    std::unique_ptr<CleanupViewModel> makeRestoring(CleanupViewModel::Services services)
    {
        return std::make_unique<CleanupViewModel>(executor, scanCacheStore(), enrichmentStore(), demotedPathsStore(),
                                                  notifier, std::move(services));
    }
    static std::unique_ptr<CleanupViewModel> restored(std::unique_ptr<CleanupViewModel> model)
    {
        EXPECT_TRUE(pumpEventsUntil([&] { return !model->isRestoring(); }));
        return model;
    }

    TempHome home;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<FakeVolumeReader> volume;
    std::shared_ptr<FakeNotifier> notifier;
    std::shared_ptr<FakeExecutor> executor;

private:
    std::shared_ptr<ScanCacheStore> scanCache_;
    std::shared_ptr<EnrichmentStore> enrichments_;
    std::shared_ptr<DemotedPathsStore> demoted_;
};

// Counts the emissions of one change signal.
class SignalCounter {
public:
    template <typename Sender, typename Signal>
    SignalCounter(Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &context_, [this] { ++count; });
    }
    int count = 0;

private:
    QObject context_;
};

}  // namespace vessa::test
