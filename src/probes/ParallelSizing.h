#pragma once

#include "model/CleanupGroup.h"
#include "probes/ScanProbe.h"

#include <optional>
#include <vector>

namespace vessa {

struct ParallelSizeInput {
    FileUrl url;
    bool isDirectory = false;
    std::optional<EnrichmentKey> enrichmentKey;  // "url:" + path when absent
    std::optional<QString> displayLabel;
    bool preferDiskUsage = false;
    bool useLinkAwareSize = false;  // measures with linkAwareSize; preferDiskUsage is then unused
    qint64 minBytes = 0;
};

// Measures every candidate as its own job on the scan's sizing threads (bounded by the
// context's limiter), drops those under 1 byte or minBytes, and returns the items largest
// first; equal sizes keep input order.
std::vector<ScannableItem> sizeInParallel(const std::vector<ParallelSizeInput>& inputs, const ProbeContext& context);

// Tells the context's shared walks (if any) which of the inputs are folders it will measure.
void expectToMeasure(const std::vector<ParallelSizeInput>& inputs, const ProbeContext& context);

}  // namespace vessa
