#pragma once

#include "probes/ScanProbe.h"

namespace vessa {

// The Swift package manager's cache, measured as one folder.
class SwiftPMCacheProbe final : public ScanProbe {
public:
    static constexpr const char* relativePath = "Library/Caches/org.swift.swiftpm";

    explicit SwiftPMCacheProbe(GroupMetadata metadata) : metadata_(std::move(metadata)) {}

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;

private:
    GroupMetadata metadata_;
};

}  // namespace vessa
