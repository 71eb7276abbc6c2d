/*
 * Declares the device-backup probe, which holds only its metadata and reads its fixed
 * home-relative path both to run and to announce, ahead of time, the folders it will measure.
 */
#pragma once

#include "probes/ScanProbe.h"

namespace vessa {

// The device backups, one candidate per backup folder.
class IOSBackupProbe final : public ScanProbe {
public:
    static constexpr const char* relativePath = "Library/Application Support/MobileSync/Backup";

    explicit IOSBackupProbe(GroupMetadata metadata) : metadata_(std::move(metadata)) {}

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;
    void expectMeasurements(const ProbeContext& context) const override;

private:
    GroupMetadata metadata_;
};

}  // namespace vessa
