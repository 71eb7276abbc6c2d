#pragma once

#include "model/CleanupGroup.h"
#include "model/SkippedNames.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace vessa {

enum class ScanPhase { idle, scanning, finalizing };

struct ScanProgress {
    QString currentPath;            // title of the finished probe's group, "" when none
    qint64 directoriesVisited = 0;  // probes finished so far
    qint64 bytesIndexed = 0;
    qint64 candidatesFound = 0;    // items received so far
    double estimatedFraction = 0;  // capped at 0.99
};

struct ScanReport {
    std::vector<CleanupGroup> groups;
    qint64 foundTotalBytes = 0;
    std::vector<QString> errors;
    QDateTime date;
};

struct ProbeStarted {
    QString id;
    QString title;
};

struct ProbeFinished {
    std::optional<CleanupGroup> group;
    ScanProgress progress;
    // Entries the probe's listings left out because their names are not valid text.
    SkippedNames skippedNames = {};
};

struct Finalize {
    ScanReport report;
};

using ScanDelta = std::variant<ProbeStarted, ProbeFinished, Finalize>;

}  // namespace vessa
