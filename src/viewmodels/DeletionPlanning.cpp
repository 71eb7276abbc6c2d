#include "viewmodels/DeletionPlanning.h"

#include "engine/GroupConsolidation.h"
#include "model/LocalizedStrings.h"
#include "model/Paths.h"
#include "probes/ByteCountFormatter.h"

#include <map>
#include <set>

namespace vessa::DeletionPlanning {

namespace {

// The value mapped to path or to the nearest folder above it; nothing when none is mapped.
template <class Map>
const typename Map::mapped_type* atOrAbove(const Map& byPath, QString path)
{
    while (!path.isEmpty()) {
        if (auto found = byPath.find(path); found != byPath.end()) return &found->second;
        QString parent = Paths::parentPath(path);
        if (parent == path) break;
        path = std::move(parent);
    }
    return nullptr;
}

}  // namespace

Plan plan(const std::vector<CleanupGroup>& groups, const QSet<FileUrl>& selected,
          const std::optional<QSet<FileUrl>>& restrictedTo)
{
    struct Candidate {
        const ScannableItem* item;
        QString path;
    };
    std::vector<Candidate> candidates;
    QSet<FileUrl> confirmed;
    std::map<QString, qsizetype> firstByPath;
    for (const CleanupGroup& group : groups) {
        for (const ScannableItem& item : group.items) {
            if (!selected.contains(item.id) || (restrictedTo && !restrictedTo->contains(item.id))) continue;
            if (confirmed.contains(item.id)) continue;
            confirmed.insert(item.id);
            QString path = Paths::standardize(item.url);
            firstByPath.emplace(path, qsizetype(candidates.size()));
            candidates.push_back({&item, std::move(path)});
        }
    }

    Plan result;
    std::map<QString, qsizetype> entryByPath;
    for (qsizetype index = 0; index < qsizetype(candidates.size()); ++index) {
        const Candidate& candidate = candidates[size_t(index)];
        if (firstByPath.at(candidate.path) != index) continue;  // the same place under another id
        const QString parent = Paths::parentPath(candidate.path);
        if (parent != candidate.path && atOrAbove(firstByPath, parent)) continue;  // inside another candidate
        entryByPath.emplace(candidate.path, qsizetype(result.entries.size()));
        result.entries.push_back({*candidate.item, {}, 0});
    }

    std::vector<QSet<FileUrl>> ridersSeen(result.entries.size());
    for (const CleanupGroup& group : groups) {
        for (const ScannableItem& item : group.items) {
            const qsizetype* index = atOrAbove(entryByPath, Paths::standardize(item.url));
            if (!index) continue;
            Entry& entry = result.entries[size_t(*index)];
            if (item.id == entry.item.id || ridersSeen[size_t(*index)].contains(item.id)) continue;
            ridersSeen[size_t(*index)].insert(item.id);
            entry.riders.append(item.id);
            if (confirmed.contains(item.id)) ++entry.confirmedRiders;
        }
    }
    return result;
}

QString errorText(const ScannableItem& item, const QString& reason)
{
    return item.name + QStringLiteral(": ") + reason;
}

QList<FileUrl> record(const Plan& plan, const Outcome& outcome, Tally& tally)
{
    const Entry& entry = plan.entries.at(size_t(outcome.entryIndex));
    if (outcome.failure) {
        tally.errorTexts.append(errorText(entry.item, *outcome.failure));
        return {};
    }
    tally.deletedCount += 1 + entry.confirmedRiders;
    tally.freedBytes = GroupConsolidation::addSizes(tally.freedBytes, entry.item.size);
    tally.deletedPaths.append(entry.item.url);
    QList<FileUrl> leaving{entry.item.id};
    leaving.append(entry.riders);
    return leaving;
}

std::vector<CleanupGroup> remainingGroups(const std::vector<CleanupGroup>& groups, const QList<FileUrl>& removedPaths)
{
    std::map<QString, bool> removed;
    for (const FileUrl& path : removedPaths) removed.emplace(Paths::standardize(path), true);
    std::vector<CleanupGroup> result;
    result.reserve(groups.size());
    for (const CleanupGroup& group : groups) {
        std::vector<ScannableItem> kept;
        kept.reserve(group.items.size());
        for (const ScannableItem& item : group.items) {
            if (removed.empty() || !atOrAbove(removed, Paths::standardize(item.url))) kept.push_back(item);
        }
        if (kept.empty()) continue;
        if (kept.size() == group.items.size()) {
            result.push_back(group);
        } else {
            result.push_back(group.replacingItems(std::move(kept)));
        }
    }
    return result;
}

Conclusion conclude(const Tally& tally)
{
    Conclusion conclusion;
    if (tally.errorTexts.isEmpty()) {
        conclusion.message =
            LocalizedStrings::cleanupSuccess(tally.deletedCount, sharedByteCountFormatter().string(tally.freedBytes));
        conclusion.recordsCleanup = tally.deletedCount >= 1;
        return conclusion;
    }
    conclusion.errorDetail = tally.errorTexts.join(QLatin1Char('\n'));
    conclusion.message = tally.deletedCount < 1
                             ? LocalizedStrings::text(LocalizedStrings::errorDeleteFailed)
                             : LocalizedStrings::cleanupPartialFailure(tally.deletedCount, tally.errorTexts.size());
    return conclusion;
}

}  // namespace vessa::DeletionPlanning
