#pragma once

#include "probes/ParallelSizing.h"
#include "probes/ScanProbe.h"

#include <QSet>
#include <QString>

#include <vector>

namespace vessa {

// Installer files downloaded and forgotten: disk images, installer packages and archives lying
// directly in the home folder, in the Download folders or on the Desktop.
class InstallerProbe final : public ScanProbe {
public:
    explicit InstallerProbe(GroupMetadata metadata) : metadata_(std::move(metadata)) {}

    // Lower case, without the dot.
    static const QSet<QString>& installerExtensions();

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;

    // Appends the installers directly inside folder; taken holds the locations already seen,
    // skipped counts the entries left out because their names are not valid text.
    static void scanFolder(const FileUrl& folder, const ProbeContext& context,
                           std::vector<ParallelSizeInput>& candidates, QSet<QString>& taken, SkippedNames& skipped);

    // "installer:" and the humanized, lower-cased name, so that versions of one product share it.
    static EnrichmentKey installerKey(const QString& fileName);

private:
    GroupMetadata metadata_;
};

}  // namespace vessa
