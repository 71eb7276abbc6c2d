#include "probes/ParallelSizing.h"

#include "platform/SharedWalks.h"

#include <algorithm>
#include <latch>

namespace vessa {

namespace {

std::optional<ScannableItem> measure(const ParallelSizeInput& input, const ProbeContext& context)
{
    // A job that had not started when the scan was cancelled measures nothing.
    if (context.stop.stop_requested() || !context.size) return std::nullopt;
    SizeMeasurement measured =
        context.size->measure(input.url, input.preferDiskUsage, input.useLinkAwareSize, context.stop);
    if (measured.bytes < 1 || measured.bytes < input.minBytes) return std::nullopt;
    ScannableItem item = ScannableItem::atPath(
        input.url, measured.bytes, input.isDirectory,
        input.enrichmentKey.value_or(EnrichmentKey{QStringLiteral("url:") + input.url}), input.displayLabel);
    item.linkedFiles = std::move(measured.linkedFiles);
    return item;
}

}  // namespace

std::vector<ScannableItem> sizeInParallel(const std::vector<ParallelSizeInput>& inputs, const ProbeContext& context)
{
    if (inputs.empty()) return {};

    // Each job writes only its own entry, so collecting by index keeps ties in input order
    // whatever order the measurements finish in.
    std::vector<std::optional<ScannableItem>> measured(inputs.size());
    if (context.sizingPool) {
        std::latch done(static_cast<std::ptrdiff_t>(inputs.size()));
        for (std::size_t index = 0; index < inputs.size(); ++index) {
            context.sizingPool->start([&, index] {
                measured[index] = measure(inputs[index], context);
                done.count_down();
            });
        }
        // The jobs borrow the inputs, the context and the results: the call returns only after the last one.
        done.wait();
    } else {
        for (std::size_t index = 0; index < inputs.size(); ++index) measured[index] = measure(inputs[index], context);
    }

    std::vector<ScannableItem> items;
    items.reserve(inputs.size());
    for (auto& result : measured) {
        if (result) items.push_back(std::move(*result));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ScannableItem& a, const ScannableItem& b) { return a.size > b.size; });
    return items;
}

void expectToMeasure(const std::vector<ParallelSizeInput>& inputs, const ProbeContext& context)
{
    if (!context.walks) return;
    for (const ParallelSizeInput& input : inputs) {
        if (input.isDirectory) context.walks->expect(input.url);
    }
}

}  // namespace vessa
