#pragma once

#include "probes/ParallelSizing.h"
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
    // What the probe looks for, as named fields with the usual defaults.
    struct Rule {
        QStringList relativePaths;                           // named as a Mac home lays them out; see Locations
        bool expandChildren = false;                         // every visible entry inside is a candidate, not the place
        qint64 minBytes = 0;                                 // smaller candidates are left out
        std::optional<qint64> olderThanDays = std::nullopt;  // younger entries are left out
        AgeMetric ageMetric = AgeMetric::modification;
        bool preferDiskUsage = true;
        QSet<QString> excludedExtensions = {};  // of expanded entries; lower case, no dot
    };

    FixedPathProbe(GroupMetadata metadata, Rule rule);

    // The twenty rows, in registry order, as a new list on every call.
    static std::vector<FixedPathProbe> catalog();

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;
    void expectMeasurements(const ProbeContext& context) const override;

    const QStringList& relativePaths() const { return rule_.relativePaths; }
    bool expandChildren() const { return rule_.expandChildren; }
    qint64 minBytes() const { return rule_.minBytes; }
    std::optional<qint64> olderThanDays() const { return rule_.olderThanDays; }
    bool preferDiskUsage() const { return rule_.preferDiskUsage; }
    const QSet<QString>& excludedExtensions() const { return rule_.excludedExtensions; }
    AgeMetric ageMetric() const { return rule_.ageMetric; }

private:
    // What run() measures; entries whose names are not valid text are counted in skipped.
    std::vector<ParallelSizeInput> candidates(const ProbeContext& context, SkippedNames& skipped) const;

    GroupMetadata metadata_;
    Rule rule_;
};

}  // namespace vessa
