/*
 * Builds a fingerprint for each probe and compares the cached set with the current one to choose
 * the probes an incremental scan must run again.
 */
#include "engine/ProbeFingerprinting.h"

namespace vessa::ProbeFingerprinting {

FingerprintMap currentFingerprints(const std::vector<std::shared_ptr<const ScanProbe>>& probes, const FileUrl&)
{
    FingerprintMap fingerprints;
    // insert_or_assign keeps one entry per id. Each fingerprint is default-constructed, so its
    // pathMtimes is empty.
    for (const auto& probe : probes) fingerprints.insert_or_assign(probe->metadata().id, ProbeFingerprint{});
    return fingerprints;
}

QSet<QString> probeIDsNeedingRescan(const FingerprintMap& cached, const FingerprintMap& current,
                                    const std::vector<std::shared_ptr<const ScanProbe>>& probes)
{
    QSet<QString> ids;
    for (const auto& probe : probes) {
        const QString id = probe->metadata().id;
        const auto now = current.find(id);
        const auto before = cached.find(id);
        // Only a fingerprint that names paths and has not changed lets a probe be skipped.
        const bool unchanged = now != current.end() && !now->second.pathMtimes.empty() && before != cached.end() &&
                               before->second == now->second;
        // An id missing from either map, or one with no paths, goes into ids. With fingerprints
        // from currentFingerprints, every given probe is therefore rescanned.
        if (!unchanged) ids.insert(id);
    }
    return ids;
}

}  // namespace vessa::ProbeFingerprinting
