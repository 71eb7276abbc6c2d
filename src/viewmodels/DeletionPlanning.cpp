#include "viewmodels/DeletionPlanning.h"

#include "engine/DeletionErrors.h"
#include "engine/GroupConsolidation.h"
#include "model/LocalizedStrings.h"
#include "model/Paths.h"
#include "probes/ByteCountFormatter.h"

#include <QHash>

#include <algorithm>
#include <exception>
#include <map>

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

// The entry for path or for the nearest folder above it; the end when none is mapped.
template <class Value>
typename QHash<QString, Value>::const_iterator holding(const QHash<QString, Value>& byPath, QString path)
{
    while (!path.isEmpty()) {
        if (auto found = byPath.constFind(path); found != byPath.constEnd()) return found;
        QString parent = Paths::parentPath(path);
        if (parent == path) break;
        path = std::move(parent);
    }
    return byPath.constEnd();
}

// Whether a link lies on the way from a holding item (itself included) down to a path strictly
// inside it: what is listed there does not go when the holder goes. Each folder is looked at
// once per plan; nothing is resolved.
class LinksOnTheWay {
public:
    explicit LinksOnTheWay(const IsLink& isLink) : isLink_(isLink) {}

    bool between(const QString& holder, const QString& path)
    {
        if (!isLink_ || path == holder) return false;
        for (QString folder = Paths::parentPath(path); folder.size() >= holder.size();
             folder = Paths::parentPath(folder)) {
            if (isLink(folder)) return true;
            if (folder == holder) break;
        }
        return false;
    }

private:
    bool isLink(const QString& folder)
    {
        if (const auto known = known_.constFind(folder); known != known_.constEnd()) return *known;
        const bool link = isLink_(folder);
        known_.insert(folder, link);
        return link;
    }

    const IsLink& isLink_;
    QHash<QString, bool> known_;
};

}  // namespace

namespace {

// A listed item and where it really lies.
struct Located {
    const ScannableItem* item;
    QString path;
};

// The entries for candidates (in list order) among the listed items that may ride with them.
std::vector<Entry> entriesFor(const std::vector<Located>& candidates, const std::vector<Located>& listed,
                              const QSet<FileUrl>& confirmed, LinksOnTheWay& links)
{
    QHash<QString, qsizetype> firstByPath;
    for (qsizetype index = 0; index < qsizetype(candidates.size()); ++index) {
        const QString& path = candidates[size_t(index)].path;
        if (!firstByPath.contains(path)) firstByPath.insert(path, index);
    }

    std::vector<Entry> entries;
    std::vector<bool> pastLink;  // by entry: lies below a link inside a candidate that holds it
    QHash<QString, qsizetype> entryByPath;
    for (qsizetype index = 0; index < qsizetype(candidates.size()); ++index) {
        const Located& candidate = candidates[size_t(index)];
        if (firstByPath.value(candidate.path) != index) {
            // The same place under another id: one entry, with the larger size.
            const auto entry = entryByPath.constFind(candidate.path);
            if (entry != entryByPath.cend() && candidate.item->size > entries[size_t(entry.value())].item.size) {
                entries[size_t(entry.value())].item = *candidate.item;
                entries[size_t(entry.value())].item.url = candidate.path;
            }
            continue;
        }
        const QString parent = Paths::parentPath(candidate.path);
        bool belowLink = false;
        if (parent != candidate.path) {
            if (const auto holder = holding(firstByPath, parent); holder != firstByPath.cend()) {
                if (!links.between(holder.key(), candidate.path)) continue;  // goes with the candidate holding it
                belowLink = true;
            }
        }
        entryByPath.insert(candidate.path, qsizetype(entries.size()));
        Entry entry{*candidate.item, {}, 0, {}};
        entry.item.url = candidate.path;
        entries.push_back(std::move(entry));
        pastLink.push_back(belowLink);
    }

    std::vector<QSet<FileUrl>> ridersSeen(entries.size());
    std::vector<std::vector<Located>> listedInside(entries.size());
    for (const Located& located : listed) {
        const auto holder = holding(entryByPath, located.path);
        if (holder == entryByPath.cend()) continue;
        const qsizetype* index = &holder.value();
        Entry& entry = entries[size_t(*index)];
        if (located.item->id == entry.item.id) continue;
        if (links.between(holder.key(), located.path)) continue;  // the entry's removal does not reach it
        listedInside[size_t(*index)].push_back(located);
        if (ridersSeen[size_t(*index)].contains(located.item->id)) continue;
        ridersSeen[size_t(*index)].insert(located.item->id);
        entry.riders.append(located.item->id);
        if (confirmed.contains(located.item->id)) ++entry.confirmedRiders;
    }

    // Confirmed items strictly inside an entry are its own plan, tried when it cannot go.
    std::vector<std::vector<Located>> candidatesInside(entries.size());
    for (const Located& candidate : candidates) {
        const QString parent = Paths::parentPath(candidate.path);
        if (parent == candidate.path) continue;
        const auto holder = holding(entryByPath, parent);
        if (holder == entryByPath.cend() || links.between(holder.key(), candidate.path)) continue;
        candidatesInside[size_t(holder.value())].push_back(candidate);
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (!candidatesInside[index].empty())
            entries[index].inside = entriesFor(candidatesInside[index], listedInside[index], confirmed, links);
    }
    // An entry below a link goes before the entries holding it: removing one of those could take
    // the link away, and the entry would then seem gone while its files stay where the link led.
    std::vector<Entry> ordered;
    ordered.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (pastLink[index]) ordered.push_back(std::move(entries[index]));
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (!pastLink[index]) ordered.push_back(std::move(entries[index]));
    }
    return ordered;
}

// Whether the text names the item the way a deletion error does: its label in quotes.
bool namesItem(const QString& text, const ScannableItem& item)
{
    QStringList labels{item.name};
    if (item.displayLabel && !item.displayLabel->isEmpty()) labels.append(*item.displayLabel);
    for (const QString& label : labels) {
        if (label.isEmpty()) continue;
        if (text.contains(QChar(0x201C) + label + QChar(0x201D)) || text.contains(QLatin1Char('"') + label + QLatin1Char('"')))
            return true;
    }
    return false;
}

}  // namespace

Plan plan(const std::vector<CleanupGroup>& groups, const QSet<FileUrl>& selected,
          const std::optional<QSet<FileUrl>>& restrictedTo, const IsLink& isLink)
{
    const auto locate = [&](const ScannableItem& item) { return standardized(item.url); };
    std::vector<Located> candidates;
    std::vector<Located> listed;
    QSet<FileUrl> confirmed;
    QHash<FileUrl, std::size_t> candidateByID;
    for (const CleanupGroup& group : groups) {
        for (const ScannableItem& item : group.items) {
            listed.push_back({&item, locate(item)});
            if (!selected.contains(item.id) || (restrictedTo && !restrictedTo->contains(item.id))) continue;
            if (const auto seen = candidateByID.constFind(item.id); seen != candidateByID.cend()) {
                // Listed again: the larger size counts, as in every sum of the list.
                Located& kept = candidates[seen.value()];
                if (item.size > kept.item->size) kept.item = &item;
                continue;
            }
            confirmed.insert(item.id);
            candidateByID.insert(item.id, candidates.size());
            candidates.push_back(listed.back());
        }
    }
    LinksOnTheWay links(isLink);
    return Plan{entriesFor(candidates, listed, confirmed, links)};
}

QString errorText(const ScannableItem& item, const QString& reason)
{
    if (namesItem(reason, item)) return reason;
    return item.name + QStringLiteral(": ") + reason;
}

Outcome attempt(const ScannableItem& item, const DeleteItem& deleteItem)
{
    Outcome outcome;
    try {
        outcome.freedBytes = deleteItem(item);
    } catch (const FileRemovalError& error) {
        if (error.wasMissing()) {
            outcome.wasMissing = true;
        } else if (error.itemIsGone()) {
            outcome.notice = error.message();
        } else {
            outcome.failure = error.message();
            outcome.remainingBytes = error.remainingBytes();
        }
        outcome.freedBytes = error.freedBytes();
    } catch (const std::exception& error) {
        outcome.failure = QString::fromUtf8(error.what());
    } catch (...) {
        outcome.failure = QStringLiteral("unknown error");
    }
    return outcome;
}

QList<FileUrl> record(const Entry& entry, const Outcome& outcome, Tally& tally)
{
    tally.freedBytes = GroupConsolidation::addSizes(tally.freedBytes, outcome.freedBytes);
    if (outcome.failure) {
        tally.errorTexts.append(errorText(entry.item, *outcome.failure));
        if (outcome.remainingBytes) tally.remeasured.insert(entry.item.id, *outcome.remainingBytes);
        return {};
    }
    if (outcome.notice) tally.notices.append(errorText(entry.item, *outcome.notice));
    tally.deletedCount += 1 + entry.confirmedRiders;
    tally.deletedPaths.append(entry.item.url);
    QList<FileUrl> leaving{entry.item.id};
    leaving.append(entry.riders);
    tally.leftIDs.append(leaving);
    return leaving;
}

QList<FileUrl> record(const Plan& plan, const Outcome& outcome, Tally& tally)
{
    return record(plan.entries.at(size_t(outcome.entryIndex)), outcome, tally);
}

QList<FileUrl> settle(const Entry& entry, const DeleteItem& deleteItem, const std::stop_token& stop, Tally& tally,
                      bool& stopped)
{
    if (stop.stop_requested()) {
        stopped = true;
        return {};
    }
    const Outcome outcome = attempt(entry.item, deleteItem);
    QList<FileUrl> leaving = record(entry, outcome, tally);
    if (!outcome.failure) return leaving;
    for (const Entry& inner : entry.inside) {
        leaving.append(settle(inner, deleteItem, stop, tally, stopped));
        if (stopped) break;
    }
    return leaving;
}

bool liesAtOrBelow(const QString& path, const QSet<QString>& folders)
{
    QString at = standardized(path);
    while (!at.isEmpty()) {
        if (folders.contains(at)) return true;
        QString parent = Paths::parentPath(at);
        if (parent == at) break;
        at = std::move(parent);
    }
    return false;
}

namespace {

// The links of hard-linked files that went with the items that left: each leaving place once,
// an item inside another leaving one adding nothing. Keyed by device and inode.
std::map<std::pair<quint64, quint64>, quint32> goneLinks(const std::vector<CleanupGroup>& groups,
                                                         const QSet<FileUrl>& left)
{
    std::vector<std::pair<QString, const ScannableItem*>> leaving;
    bool anyLinked = false;
    for (const CleanupGroup& group : groups) {
        for (const ScannableItem& item : group.items) {
            if (!left.contains(item.id)) continue;
            leaving.emplace_back(standardized(item.url), &item);
            anyLinked = anyLinked || !item.linkedFiles.isEmpty();
        }
    }
    std::map<std::pair<quint64, quint64>, quint32> gone;
    if (!anyLinked) return gone;
    // By path, the largest last at one path; a folder comes right before what lies inside it.
    std::sort(leaving.begin(), leaving.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->size < b.second->size;
    });
    std::vector<QString> around;
    for (std::size_t at = 0; at < leaving.size(); ++at) {
        if (at + 1 < leaving.size() && leaving[at + 1].first == leaving[at].first) continue;
        const QString& path = leaving[at].first;
        while (!around.empty() && !path.startsWith(around.back() + QLatin1Char('/'))) around.pop_back();
        const bool inside = !around.empty();
        around.push_back(path);
        if (inside) continue;
        for (const LinkedFile& file : leaving[at].second->linkedFiles.files()) {
            gone[{file.device, file.inode}] += file.linksInside;
        }
    }
    return gone;
}

// The item's hard-linked files with the links that went taken from their counts.
ScannableItem withoutGoneLinks(ScannableItem item, const std::map<std::pair<quint64, quint64>, quint32>& gone)
{
    std::vector<LinkedFile> files(item.linkedFiles.files().begin(), item.linkedFiles.files().end());
    bool changed = false;
    for (LinkedFile& file : files) {
        const auto found = gone.find({file.device, file.inode});
        if (found == gone.end()) continue;
        // A place holds at least the links it was seen to hold inside it.
        file.linkCount = std::max({file.linksInside, file.linkCount - std::min(file.linkCount, found->second), 1u});
        changed = true;
    }
    if (changed) item.linkedFiles = LinkedFiles(std::move(files));
    return item;
}

}  // namespace

std::vector<CleanupGroup> remainingGroups(const std::vector<CleanupGroup>& groups, const QList<FileUrl>& leftIDs,
                                          const QHash<FileUrl, qint64>& remeasured)
{
    const QSet<FileUrl> left(leftIDs.begin(), leftIDs.end());
    // What stays and shared files with what went now holds more of their links.
    const auto gone = goneLinks(groups, left);
    std::vector<CleanupGroup> result;
    result.reserve(groups.size());
    for (const CleanupGroup& group : groups) {
        std::vector<ScannableItem> kept;
        kept.reserve(group.items.size());
        bool changed = false;
        for (const ScannableItem& item : group.items) {
            if (left.contains(item.id)) continue;
            if (gone.empty() || item.linkedFiles.isEmpty()) {
                kept.push_back(item);
            } else {
                kept.push_back(withoutGoneLinks(item, gone));
                changed = changed || !(kept.back().linkedFiles == item.linkedFiles);
            }
            if (const auto size = remeasured.constFind(item.id); size != remeasured.cend() && *size != item.size) {
                kept.back().size = *size;
                changed = true;
            }
        }
        if (kept.empty()) continue;
        if (kept.size() == group.items.size() && !changed) {
            result.push_back(group);
        } else {
            result.push_back(group.replacingItems(std::move(kept)));
        }
    }
    return result;
}

bool execute(const Plan& plan, const DeleteItem& deleteItem, const std::stop_token& stop, Tally& tally,
             const std::function<void(QList<FileUrl>)>& sendBatch, std::size_t batchSize,
             std::chrono::milliseconds batchDelay)
{
    QList<FileUrl> leaving;
    std::size_t batchCount = 0;
    auto batchStarted = std::chrono::steady_clock::now();
    for (const Entry& entry : plan.entries) {
        bool stopped = false;
        QList<FileUrl> settled = settle(entry, deleteItem, stop, tally, stopped);
        if (stopped) return false;
        if (batchCount++ == 0) batchStarted = std::chrono::steady_clock::now();
        leaving.append(std::move(settled));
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
        conclusion.savesList = conclusion.recordsCleanup;
        // What went wrong beside items that are gone is still shown.
        if (!tally.notices.isEmpty()) conclusion.errorDetail = tally.notices.join(QLatin1Char('\n'));
        return conclusion;
    }
    // What did go is recorded and the list saved as it now stands, or a restart would list it again.
    conclusion.savesList = tally.deletedCount >= 1 || tally.freedBytes > 0 || !tally.remeasured.isEmpty();
    conclusion.errorDetail = (tally.errorTexts + tally.notices).join(QLatin1Char('\n'));
    conclusion.message = tally.deletedCount < 1
                             ? LocalizedStrings::text(LocalizedStrings::errorDeleteFailed)
                             : LocalizedStrings::cleanupPartialFailure(tally.deletedCount, tally.errorTexts.size());
    return conclusion;
}

}  // namespace vessa::DeletionPlanning
