#pragma once

namespace vessa {

class UserDefaults;

// What the application asks of an update mechanism: whether a check can be made now, the
// automatic-checks setting and a check started by the user. Nothing of a check's outcome
// comes back.
class Updater {
public:
    virtual ~Updater() = default;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual void checkForUpdates() = 0;
};

// On Linux new versions come with the system's packages, so the application itself can never
// check. The automatic-checks setting is still kept in the user defaults so that the switch
// shows what the user chose.
class SystemPackagesUpdater final : public Updater {
public:
    static constexpr const char* automaticChecksKey = "vessa.automaticallyChecksForUpdates";

    explicit SystemPackagesUpdater(UserDefaults& defaults);

    bool canCheckForUpdates() const override { return false; }
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    // There is nothing to check: the package manager does it.
    void checkForUpdates() override {}

private:
    UserDefaults& defaults_;
};

}  // namespace vessa
