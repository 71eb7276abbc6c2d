#pragma once

#include "platform/FolderListing.h"
#include "probes/ParallelSizing.h"
#include "probes/ScanProbe.h"

#include <QString>

#include <vector>

namespace vessa {

// Offers every direct child of one folder under home that is large enough, without knowing
// what it is; the language model names and rates these later.
class ShallowScanProbe final : public ScanProbe {
public:
    ShallowScanProbe(GroupMetadata metadata, QString relativeRoot, qint64 minBytes, bool onlyUninstalled);

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;
    void expectMeasurements(const ProbeContext& context) const override;

    const QString& relativeRoot() const { return relativeRoot_; }
    qint64 minBytes() const { return minBytes_; }
    bool onlyUninstalled() const { return onlyUninstalled_; }

    // No space, and three or more non-empty "."-separated parts.
    static bool looksLikeBundleID(const QString& name);

private:
    // What run() measures; entries whose names are not valid text are counted in skipped.
    std::vector<ParallelSizeInput> candidates(const ProbeContext& context, SkippedNames& skipped) const;
    void addCandidates(const QString& root, const std::vector<FolderEntry>& entries, const ProbeContext& context,
                       std::vector<ParallelSizeInput>& candidates) const;

    GroupMetadata metadata_;
    QString relativeRoot_;
    qint64 minBytes_ = 0;
    bool onlyUninstalled_ = false;
};

}  // namespace vessa
