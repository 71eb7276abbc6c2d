#include "viewmodels/DeletionPlanning.h"

#include "engine/GroupConsolidation.h"
#include "model/LocalizedStrings.h"
#include "model/Paths.h"
#include "probes/ByteCountFormatter.h"

#include <QHash>

#include <exception>

namespace vessa::DeletionPlanning {

namespace {

// Most listed paths are already in standard form; only the others pay for the full rule.
QString standardized(const QString& path)
{
    const bool plain = path.startsWith(QLatin1Char('/')) && (path.size() == 1 || !path.endsWith(QLatin1Char('/'))) &&
                       !path.contains(QLatin1String("//")) && !path.contains(QLatin1String("/./")) &&
                       !path.contains(QLatin1String("/../")) && !path.endsWith(QLatin1String("/.")) &&
                       !path.endsWith(QLatin1String("/.."));
    return plain ? path : Paths::standardize(path);
}

// The value mapped to path or to the nearest folder above it; nothing when none is mapped.
template <class Value>
const Value* atOrAbove(const QHash<QString, Value>& byPath, QString path)
{
    while (!path.isEmpty()) {
        if (auto found = byPath.constFind(path); found != byPath.constEnd()) return &found.value();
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
    QHash<FileUrl, qsizetype> candidateByID;
    QHash<QString, qsizetype> firstByPath;
    for (const CleanupGroup& group : groups) {
        for (const ScannableItem& item : group.items) {
            if (!selected.contains(item.id) || (restrictedTo && !restrictedTo->contains(item.id))) continue;
            if (const auto seen = candidateByID.constFind(item.id); seen != candidateByID.cend()) {
                // Listed again: the larger size counts, as in every sum of the list.
                Candidate& kept = candidates[size_t(seen.value())];
                if (item.size > kept.item->size) kept.item = &item;
                continue;
            }
            candidateByID.insert(item.id, qsizetype(candidates.size()));
            QString path = standardized(item.url);
            if (!firstByPath.contains(path)) firstByPath.insert(path, qsizetype(candidates.size()));
            candidates.push_back({&item, std::move(path)});
        }
    }

    Plan result;
    QHash<QString, qsizetype> entryByPath;
    for (qsizetype index = 0; index < qsizetype(candidates.size()); ++index) {
        const Candidate& candidate = candidates[size_t(index)];
        if (firstByPath.value(candidate.path) != index) {
            // The same place under another id: one entry, with the larger size.
            const auto entry = entryByPath.constFind(candidate.path);
            if (entry != entryByPath.cend() && candidate.item->size > result.entries[size_t(entry.value())].item.size) {
                result.entries[size_t(entry.value())].item = *candidate.item;
            }
            continue;
        }
        const QString parent = Paths::parentPath(candidate.path);
        if (parent != candidate.path && atOrAbove(firstByPath, parent)) continue;  // inside another candidate
        entryByPath.insert(candidate.path, qsizetype(result.entries.size()));
        result.entries.push_back({*candidate.item, {}, 0});
    }

    std::vector<QSet<FileUrl>> ridersSeen(result.entries.size());
    for (const CleanupGroup& group : groups) {
        for (const ScannableItem& item : group.items) {
            const qsizetype* index = atOrAbove(entryByPath, standardized(item.url));
            if (!index) continue;
            Entry& entry = result.entries[size_t(*index)];
            if (item.id == entry.item.id || ridersSeen[size_t(*index)].contains(item.id)) continue;
            ridersSeen[size_t(*index)].insert(item.id);
            entry.riders.append(item.id);
            if (candidateByID.contains(item.id)) ++entry.confirmedRiders;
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
    QHash<QString, bool> removed;
    for (const FileUrl& path : removedPaths) removed.insert(standardized(path), true);
    std::vector<CleanupGroup> result;
    result.reserve(groups.size());
    for (const CleanupGroup& group : groups) {
        std::vector<ScannableItem> kept;
        kept.reserve(group.items.size());
        for (const ScannableItem& item : group.items) {
            if (removed.isEmpty() || !atOrAbove(removed, standardized(item.url))) kept.push_back(item);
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

bool execute(const Plan& plan, const std::function<void(const ScannableItem&)>& deleteItem, const std::stop_token& stop,
             Tally& tally, const std::function<void(QList<FileUrl>)>& sendBatch, std::size_t batchSize,
             std::chrono::milliseconds batchDelay)
{
    QList<FileUrl> leaving;
    std::size_t batchCount = 0;
    auto batchStarted = std::chrono::steady_clock::now();
    for (qsizetype index = 0; index < qsizetype(plan.entries.size()); ++index) {
        if (stop.stop_requested()) return false;
        Outcome outcome{index, std::nullopt};
        try {
            deleteItem(plan.entries[size_t(index)].item);
        } catch (const std::exception& error) {
            outcome.failure = QString::fromUtf8(error.what());
        } catch (...) {
            outcome.failure = QStringLiteral("unknown error");
        }
        if (batchCount++ == 0) batchStarted = std::chrono::steady_clock::now();
        leaving.append(record(plan, outcome, tally));
        if (batchCount >= batchSize || std::chrono::steady_clock::now() - batchStarted >= batchDelay) {
            sendBatch(std::exchange(leaving, {}));
            batchCount = 0;
        }
    }
    if (stop.stop_requested()) return false;
    if (batchCount > 0) sendBatch(std::exchange(leaving, {}));
    return true;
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
