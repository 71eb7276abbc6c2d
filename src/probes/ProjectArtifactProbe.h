#pragma once

#include "probes/ScanProbe.h"
#include "probes/SpotlightSearch.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vessa {

// The build-output and dependency folders of one name anywhere under the home folder, found
// through the file index rather than a walk of the disk.
class ProjectArtifactProbe final : public ScanProbe {
public:
    struct SearchResult {
        QStringList paths;
        std::optional<QString> error;  // already localized
    };

    ProjectArtifactProbe(GroupMetadata metadata, QString folderName, std::optional<QString> requireSiblingFile,
                         QStringList excludeSiblingFiles, std::shared_ptr<const SpotlightSearch> search);

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;
    void expectMeasurements(const ProbeContext& context) const override;
    // The index's walk of the home folder, which every project probe's search shares.
    void prepare(const ProbeContext& context) const override;

    const QString& folderName() const { return folderName_; }
    const std::optional<QString>& requireSiblingFile() const { return requireSiblingFile_; }
    const QStringList& excludeSiblingFiles() const { return excludeSiblingFiles_; }
    const std::shared_ptr<const SpotlightSearch>& search() const { return search_; }

    SearchResult spotlightFolderSearch(const ProbeContext& context) const;
    SearchResult spotlightDotFolderSearch(const ProbeContext& context) const;

    // Shortest first (stable); a path below an already kept one (followed by "/") goes.
    static QStringList collapseNestedPaths(QStringList paths);

private:
    SearchResult unavailable() const;
    bool isExcludedLocation(const QString& path, const ProbeContext& context) const;

    GroupMetadata metadata_;
    QString folderName_;
    std::optional<QString> requireSiblingFile_;
    QStringList excludeSiblingFiles_;
    std::shared_ptr<const SpotlightSearch> search_;
};

}  // namespace vessa
