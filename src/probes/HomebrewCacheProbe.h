#pragma once

#include "probes/CommandRunning.h"
#include "probes/ScanProbe.h"

#include <QStringList>

#include <memory>

namespace vessa {

// Where the probe finds its tools; tests point them at fakes.
struct HomebrewTools {
    QString which = QStringLiteral("/usr/bin/which");
    QStringList brews{QStringLiteral("/opt/homebrew/bin/brew"), QStringLiteral("/usr/local/bin/brew")};
};

// Homebrew's download cache: the usual folder, plus any cache folder that an installed brew
// reports.
class HomebrewCacheProbe final : public ScanProbe {
public:
    static constexpr const char* relativePath = "Library/Caches/Homebrew";

    explicit HomebrewCacheProbe(GroupMetadata metadata, std::shared_ptr<const CommandRunning> runner = nullptr,
                                HomebrewTools tools = {});

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;

    // A reported cache folder is used only when it is a folder itself (not a link) lying
    // strictly inside the home folder: the tool's answer must not point the probe elsewhere.
    static bool isAcceptableCacheFolder(const QString& folder, const FileUrl& home);

private:
    GroupMetadata metadata_;
    std::shared_ptr<const CommandRunning> runner_;
    HomebrewTools tools_;
};

}  // namespace vessa
