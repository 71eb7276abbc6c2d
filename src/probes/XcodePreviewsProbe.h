/*
 * Declares a probe that holds only its group metadata and hands its fixed relativePath to the
 * shared listing helpers; metadata returns a copy of that metadata.
 */
#pragma once

#include "probes/ScanProbe.h"

namespace vessa {

// The preview builds inside each project's derived data.
class XcodePreviewsProbe final : public ScanProbe {
public:
    static constexpr const char* relativePath = "Library/Developer/Xcode/DerivedData";

    explicit XcodePreviewsProbe(GroupMetadata metadata) : metadata_(std::move(metadata)) {}

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;
    void expectMeasurements(const ProbeContext& context) const override;

private:
    GroupMetadata metadata_;
};

}  // namespace vessa
