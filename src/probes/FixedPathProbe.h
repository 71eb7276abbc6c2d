#pragma once

#include "probes/ScanProbe.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vessa {

// Which date an age filter reads.
enum class AgeMetric {
    modification,
    lastAccess,  // the access date, else the modification date
};

// One place known in advance under the home folder: the found path itself is the candidate, or
// every visible entry directly inside it is.
class FixedPathProbe final : public ScanProbe {
public:
    FixedPathProbe(GroupMetadata metadata, QStringList relativePaths, bool expandChildren, qint64 minBytes,
                   std::optional<qint64> olderThanDays, bool preferDiskUsage, QSet<QString> excludedExtensions,
                   AgeMetric ageMetric);

    // The twenty rows, in registry order, as a new list on every call.
    static std::vector<FixedPathProbe> catalog();

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;

    const QStringList& relativePaths() const { return relativePaths_; }
    bool expandChildren() const { return expandChildren_; }
    qint64 minBytes() const { return minBytes_; }
    std::optional<qint64> olderThanDays() const { return olderThanDays_; }
    bool preferDiskUsage() const { return preferDiskUsage_; }
    const QSet<QString>& excludedExtensions() const { return excludedExtensions_; }  // lower case, no dot
    AgeMetric ageMetric() const { return ageMetric_; }

private:
    GroupMetadata metadata_;
    QStringList relativePaths_;
    bool expandChildren_;
    qint64 minBytes_;
    std::optional<qint64> olderThanDays_;
    bool preferDiskUsage_;
    QSet<QString> excludedExtensions_;
    AgeMetric ageMetric_;
};

}  // namespace vessa
