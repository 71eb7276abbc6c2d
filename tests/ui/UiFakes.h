/*
 * Test doubles for four platform interfaces: notifications, the updater, the full-disk-access
 * check and the disk volume reader. Each has public fields that a test sets to script its answers,
 * and counters that it reads to see how often each call happened. Completions run synchronously
 * inside the call, so their effect is visible as soon as the call returns.
 */
#pragma once

#include "engine/DiskVolumeReading.h"
#include "engine/NotificationDelivering.h"
#include "model/LocalizedStrings.h"
#include "platform/FullDiskAccessGate.h"
#include "platform/Updater.h"

#include <functional>
#include <vector>

namespace vessa::test {

// Records authorization requests; each is answered at once with the scripted answer.
class FakeNotifications final : public NotificationDelivering {
public:
    bool grant = true;
    int authorizationRequests = 0;
    int deliveries = 0;

    void requestAuthorization(std::function<void(bool granted)> completion) override
    {
        ++authorizationRequests;
        // The completion runs before requestAuthorization returns, with whatever grant holds at
        // that moment; a call with no completion still counts as a request.
        if (completion) completion(grant);
    }
    void deliver(NotificationAlertKind, qint64, qint64, std::function<void(bool delivered)> completion) override
    {
        ++deliveries;
        // Every delivery reports false to its completion, whatever grant says; the kind and both
        // numbers are ignored.
        if (completion) completion(false);
    }
};

class FakeUpdater final : public Updater {
public:
    bool canCheck = false;
    bool automatic = false;
    int checks = 0;

    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    // The setter writes the same field the getter reads, so a test can read back a toggle the code
    // under test made.
    void setAutomaticallyChecksForUpdates(bool enabled) override { automatic = enabled; }
    void checkForUpdates() override { ++checks; }
};

class FakeDiskAccessGate final : public FullDiskAccessGate {
public:
    bool granted = false;
    // Mutable so that the const hasFullDiskAccess can count each call.
    mutable int checks = 0;
    bool hasFullDiskAccess() const override
    {
        ++checks;
        return granted;
    }
};

class FakeVolumeReader final : public DiskVolumeReading {
public:
    // Named as a home disk without a label is: what most Linux users see.
    DiskVolumeInfo info{500'000'000'000, 120'000'000'000,
                        LocalizedStrings::text(LocalizedStrings::volumeDefaultName), AvailableSpaceMetric::standard};
    // Mutable so that the const read can count each call.
    mutable int reads = 0;
    DiskVolumeInfo read() const override
    {
        ++reads;
        // Returned by value, so a test may change info between reads and the next read returns the
        // new figures.
        return info;
    }
};

}  // namespace vessa::test
