#pragma once

#include "probes/CommandRunning.h"
#include "probes/DockerProbes.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace vessa {

// The external tools deletion runs, and how long each may take. Tests hand in fake runners or
// fake tool paths, so that no real Docker or simulator tool is ever reached.
struct CleanupTools {
    std::shared_ptr<const CommandRunning> runner;  // null: a SystemCommandRunner
    QStringList dockerLocations = DockerProbes::toolLocations();
    QString xcrunPath = QStringLiteral("/usr/bin/xcrun");
    // "info" to a daemon that hangs must not hold the delete for long.
    std::chrono::milliseconds locateTimeLimit = std::chrono::seconds(30);
    // Pruning a large build cache takes minutes; a tool that never ends is still stopped.
    std::chrono::milliseconds toolTimeLimit = std::chrono::minutes(10);

    // The runner to use: the given one, else a shared system runner.
    const CommandRunning& commandRunner() const;
};

}  // namespace vessa
