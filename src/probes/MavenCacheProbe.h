#pragma once

#include "probes/ScanProbe.h"

namespace vessa {

// The local Maven repository, measured as one folder.
class MavenCacheProbe final : public ScanProbe {
public:
    static constexpr const char* relativePath = ".m2/repository";

    explicit MavenCacheProbe(GroupMetadata metadata) : metadata_(std::move(metadata)) {}

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;

private:
    GroupMetadata metadata_;
};

}  // namespace vessa
