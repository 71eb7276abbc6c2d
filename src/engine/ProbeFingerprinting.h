#pragma once

#include "model/ScanCacheFile.h"
#include "probes/ScanProbe.h"

#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <vector>

// Which probes an incremental scan must run again.
namespace vessa::ProbeFingerprinting {

using FingerprintMap = std::map<QString, ProbeFingerprint>;  // by probe id

// One fingerprint per probe id. No probe names the paths it depends on, so every fingerprint
// is empty and every probe counts as changed. The home folder is not consulted.
FingerprintMap currentFingerprints(const std::vector<std::shared_ptr<const ScanProbe>>& probes, const FileUrl& home);

// The ids of the probes whose fingerprint is empty, missing on either side or changed.
QSet<QString> probeIDsNeedingRescan(const FingerprintMap& cached, const FingerprintMap& current,
                                    const std::vector<std::shared_ptr<const ScanProbe>>& probes);

}  // namespace vessa::ProbeFingerprinting
