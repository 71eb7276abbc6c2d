#pragma once

#include "probes/CommandRunning.h"
#include "probes/ScanProbe.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vessa {

// The simulator control tool's device listing ("simctl list devices -j").
struct SimctlDevice {
    QString udid;
    QString name;
    bool isAvailable = false;
    std::optional<QString> dataPath;

    friend bool operator==(const SimctlDevice&, const SimctlDevice&) = default;
};

struct SimctlList {
    // Runtime identifier and its devices, in the document's order.
    std::vector<std::pair<QString, std::vector<SimctlDevice>>> devices;

    // Strict: a missing required key or a value of another type fails the whole document;
    // unknown keys are ignored and an optional key holding null counts as absent.
    static std::optional<SimctlList> decode(const QString& json);
};

// The installed runtimes ("simctl list runtimes -j").
struct SimctlRuntime {
    std::optional<QString> bundlePath;
};

struct SimctlRuntimesList {
    std::vector<SimctlRuntime> runtimes;

    static std::optional<SimctlRuntimesList> decode(const QString& json);
};

// Where the simulator probes find the tool; tests point it at a fake.
struct SimulatorTool {
    QString xcrun = QStringLiteral("/usr/bin/xcrun");
    std::shared_ptr<const CommandRunning> runner;  // the system runner when null
};

// The simulated devices' data folders; deleting one goes through the simulator tool.
class SimulatorProbe final : public ScanProbe {
public:
    SimulatorProbe(GroupMetadata metadata, bool onlyUnavailable, SimulatorTool tool = {});

    GroupMetadata metadata() const override { return metadata_; }
    bool onlyUnavailable() const { return onlyUnavailable_; }
    ProbeResult run(const ProbeContext& context) const override;

    // 8-4-4-4-12 hexadecimal digits, either letter case, nothing else.
    static bool isCanonicalUuid(const QString& text);

private:
    GroupMetadata metadata_;
    bool onlyUnavailable_ = false;
    SimulatorTool tool_;
};

// Runtime bundles in the user's runtime folder that the tool does not list as installed.
class SimulatorRuntimeProbe final : public ScanProbe {
public:
    static constexpr const char* relativeRoot = "Library/Developer/CoreSimulator/Profiles/Runtimes";

    explicit SimulatorRuntimeProbe(GroupMetadata metadata, SimulatorTool tool = {});

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;

private:
    GroupMetadata metadata_;
    SimulatorTool tool_;
};

}  // namespace vessa
