#pragma once

// Fake probes for driving a cleanup view model through a real scan engine.

#include "engine/ScanEngine.h"
#include "platform/Clock.h"
#include "platform/HomePlaces.h"
#include "probes/ScanProbe.h"
#include "probes/SizeCalculating.h"
#include "support/EventPump.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace vessa::test {

// Where gated probes wait until the test opens their gate (or the scan is cancelled).
class ProbeGates {
public:
    void open(const QString& id)
    {
        std::lock_guard lock(mutex_);
        opened_.insert(id);
        changed_.notify_all();
    }
    void wait(const QString& id, const std::stop_token& stop)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, stop, std::chrono::seconds(10), [&] { return opened_.contains(id); });
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::set<QString> opened_;
};

class FakeProbe final : public ScanProbe {
public:
    // gates: when given, the probe waits for its gate before it answers.
    FakeProbe(GroupMetadata metadata, std::optional<CleanupGroup> group, std::shared_ptr<ProbeGates> gates = nullptr)
        : metadata_(std::move(metadata)), group_(std::move(group)), gates_(std::move(gates))
    {
    }
    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override
    {
        if (gates_) gates_->wait(metadata_.id, context.stop);
        return ProbeResult{group_, {}};
    }

private:
    GroupMetadata metadata_;
    std::optional<CleanupGroup> group_;
    std::shared_ptr<ProbeGates> gates_;
};

class NoSizes final : public SizeCalculating {
public:
    qint64 size(const FileUrl&, bool, std::stop_token) const override { return 0; }
    qint64 linkAwareSize(const FileUrl&, std::stop_token) const override { return 0; }
};

// A probe for each group (its id the group's), in order; a probe without group finds nothing.
inline std::function<ScanEngine()> engineOver(std::vector<std::pair<GroupMetadata, std::optional<CleanupGroup>>> probes,
                                              std::shared_ptr<const Clock> clock, QString home,
                                              std::shared_ptr<ProbeGates> gates = nullptr)
{
    return [probes = std::move(probes), clock = std::move(clock), home = std::move(home), gates] {
        std::vector<std::shared_ptr<const ScanProbe>> made;
        for (const auto& [metadata, group] : probes)
            made.push_back(std::make_shared<FakeProbe>(metadata, group, gates));
        ScanEngine::Services services;
        services.clock = clock;
        HomePlaces places = HomePlaces::at(home);
        places.applicationFolders = {};
        return ScanEngine(std::move(made), std::make_shared<NoSizes>(), SignificanceEngine(clock), 5, std::nullopt,
                          QSet<QString>{}, places, services);
    };
}

inline GroupMetadata metadataOf(const CleanupGroup& group)
{
    return GroupMetadata{group.id,       group.icon,          group.section, group.providerID, group.relevancePolicy,
                         group.subtitle, group.baselineSafety};
}

}  // namespace vessa::test
