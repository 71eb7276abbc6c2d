#pragma once

#include "probes/ScanProbe.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace vessa {

// Answers the Docker tool's path, or nothing when there is no usable tool. Safe from any thread.
using DockerBinaryProvider = std::function<std::optional<QString>(const CommandRunning& runner)>;

namespace DockerProbes {

// Where the tool is looked for, in order; the last is where Linux packages install it.
const QStringList& toolLocations();

// The first location whose run with `arguments` exits with status 0 (with "info": a tool whose
// daemon answers). Nothing is remembered between calls.
std::optional<QString> locateDockerBinary(const QStringList& arguments, const CommandRunning& runner,
                                          const QStringList& locations = toolLocations(),
                                          std::chrono::milliseconds timeLimit = CommandRunning::defaultTimeLimit,
                                          std::stop_token stop = {});

// "2.3GB" → 2,300,000,000; decimal units TB, GB, MB, KB (the tool's "kB") and B. Nothing for
// anything else, for "1.5GiB" and for a bare number.
std::optional<qint64> parseDockerSize(const QString& text);

// Docker's own data folder under the home folder, and the places derived from it.
FileUrl dataFolder(const FileUrl& home);
FileUrl offlineVolumesFolder(const FileUrl& home);

// Docker's rule for volume names; anything else is never handed to the tool.
bool isValidVolumeName(const QString& name);

}  // namespace DockerProbes

// How the probes reach the tool. Production starts the tool directly at its usual places; tests
// hand in a fake runner or fake tool paths so that no real Docker is ever reached.
struct DockerTooling {
    std::shared_ptr<const CommandRunning> runner;  // null: a SystemCommandRunner
    QStringList locations = DockerProbes::toolLocations();
    std::chrono::milliseconds timeLimit = CommandRunning::defaultTimeLimit;
    // "info" to a daemon that hangs must not hold the scan for long.
    std::chrono::milliseconds locateTimeLimit = std::chrono::seconds(30);
};

// What the three Docker probes share: their group and how they reach the tool.
class DockerToolProbe : public ScanProbe {
public:
    explicit DockerToolProbe(GroupMetadata metadata, DockerBinaryProvider dockerBinaryProvider = {},
                             DockerTooling tooling = {});

    GroupMetadata metadata() const override { return metadata_; }
    // Locates the tool for the scan (through the context's memo) before any of the three runs.
    void prepare(const ProbeContext& context) const override;

protected:
    GroupMetadata metadata_;
    DockerBinaryProvider dockerBinaryProvider_;
    DockerTooling tooling_;
};

// Images listed by the tool; each is deleted through the tool by its id.
class DockerImagesProbe final : public DockerToolProbe {
public:
    using DockerToolProbe::DockerToolProbe;

    ProbeResult run(const ProbeContext& context) const override;

    // One item per image id, in the order listed; an image listed under several tags keeps the
    // first tag as its label, so that its size counts once.
    static std::vector<ScannableItem> parseImageList(const QString& output, const FileUrl& home);
    // Docker's data folder as one undeletable item, when it exists and measures at least 1 byte.
    static std::vector<ScannableItem> offlineResult(const FileUrl& home, const SizeCalculating& size);
};

// Volumes listed by the tool and measured at their mount points.
class DockerVolumesProbe final : public DockerToolProbe {
public:
    using DockerToolProbe::DockerToolProbe;

    ProbeResult run(const ProbeContext& context) const override;

    static FileUrl offlineFolder(const FileUrl& home);
    // The folders inside the offline volumes folder, sized, as undeletable items; those whose
    // names are not valid text are left out and counted in skipped.
    static std::vector<ScannableItem> offlineCandidates(const ProbeContext& context, SkippedNames& skipped);
};

// The build cache as one item, pruned through the tool.
class DockerBuildCacheProbe final : public DockerToolProbe {
public:
    using DockerToolProbe::DockerToolProbe;

    ProbeResult run(const ProbeContext& context) const override;

    // Reads both the formatted output (type, tab, size) and the plain table (size in the fifth column).
    static std::optional<ScannableItem> parseBuildCacheItem(const QString& output, const FileUrl& home);
    static ScannableItem makeItem(const FileUrl& home, qint64 bytes);
};

}  // namespace vessa
