/*
 * Turns a scan's groups into a dated report. The two consolidation passes run first, then groups
 * left with no items are erased. The remaining groups are sized once, ordered largest first, and
 * their sizes are summed into the report's total.
 */
#include "engine/SignificanceEngine.h"

#include "engine/GroupConsolidation.h"
#include "platform/Clock.h"

#include <algorithm>

namespace vessa {

SignificanceEngine::SignificanceEngine(std::shared_ptr<const Clock> clock)
    : clock_(clock ? std::move(clock) : SystemClock::shared())
{
}

ScanReport SignificanceEngine::makeReport(std::vector<CleanupGroup> groups, std::vector<QString> messages) const
{
    // The clock is read once per call, so the report carries the time it was made.
    return makeReport(std::move(groups), std::move(messages), clock_->now());
}

ScanReport SignificanceEngine::makeReport(std::vector<CleanupGroup> groups, std::vector<QString> messages,
                                          QDateTime date) const
{
    // Both consolidation passes run before the empty-group filter, so a group they leave with no
    // items is erased too.
    groups = GroupConsolidation::dropCoveredDiscoverItems(std::move(groups));
    groups = GroupConsolidation::consolidateProjectArtifacts(std::move(groups));
    // A group stays for having items, whatever they measure.
    std::erase_if(groups, [](const CleanupGroup& group) { return group.items.empty(); });

    // Each group's size is computed once and kept beside it, so the sort compares stored numbers
    // rather than sizing groups again.
    std::vector<std::pair<qint64, CleanupGroup>> sized;
    sized.reserve(groups.size());
    for (auto& group : groups) {
        const qint64 bytes = GroupConsolidation::groupSize(group);
        sized.emplace_back(bytes, std::move(group));
    }
    // stable_sort keeps groups of equal size in the order consolidation left them: sizes 5, 9, 5
    // come out as 9, 5, 5, with the two fives in their first order.
    std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    ScanReport report;
    report.groups.reserve(sized.size());
    for (auto& [bytes, group] : sized) {
        report.foundTotalBytes = GroupConsolidation::addSizes(report.foundTotalBytes, bytes);
        report.groups.push_back(std::move(group));
    }
    report.errors = std::move(messages);
    report.date = std::move(date);
    return report;
}

}  // namespace vessa
