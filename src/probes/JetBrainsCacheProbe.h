#pragma once

#include "probes/ScanProbe.h"

namespace vessa {

// The caches of the JetBrains IDEs, one candidate per entry (hidden ones too).
class JetBrainsCacheProbe final : public ScanProbe {
public:
    static constexpr const char* relativePath = "Library/Caches/JetBrains";

    explicit JetBrainsCacheProbe(GroupMetadata metadata) : metadata_(std::move(metadata)) {}

    GroupMetadata metadata() const override { return metadata_; }
    ProbeResult run(const ProbeContext& context) const override;
    void expectMeasurements(const ProbeContext& context) const override;

private:
    GroupMetadata metadata_;
};

}  // namespace vessa
