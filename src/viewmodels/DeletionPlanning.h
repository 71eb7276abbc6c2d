#pragma once

#include "model/CleanupGroup.h"

#include <chrono>
#include <functional>
#include <stop_token>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// What a confirmed delete hands the executor, and what its outcomes do to the list. Plain
// functions over values, so that the plan is fixed on the main thread before any item goes.
namespace vessa::DeletionPlanning {

// One item the executor removes, and the listed items that go with it.
struct Entry {
    ScannableItem item;  // its url standardized
    // Ids of the other listed items at or below the item's path, in list order; they leave the
    // list and the selection with it and are never handed to the executor themselves.
    QList<FileUrl> riders;
    // How many of those riders were confirmed for deletion too (distinct ids).
    qint64 confirmedRiders = 0;
    // The confirmed riders as a plan of their own: when the item cannot go, each is tried.
    std::vector<Entry> inside;
};

struct Plan {
    std::vector<Entry> entries;  // in list order
};

// Whether the entry at path is a symbolic link (the folders on the way taken as they are).
using IsLink = std::function<bool(const QString& path)>;

// The items that are selected, listed and (when restrictedTo is given) in restrictedTo, in
// list order. An id listed twice is handed over once; an item lying inside another such item
// is not handed over at all: removing the outer one removes it. Every item is handed over at
// the path it was listed at; nothing is resolved. An item listed below a link inside another
// item (the outer item itself a link, say) would not go with it: it is handed over on its own,
// before the items that hold it, so that it fails for the link rather than vanish with the
// link, and a listed item there never rides along. Without isLink no entry is a link.
Plan plan(const std::vector<CleanupGroup>& groups, const QSet<FileUrl>& selected,
          const std::optional<QSet<FileUrl>>& restrictedTo, const IsLink& isLink = {});

// Deletes one item and returns the bytes that left the disk; throws when the item is not gone.
using DeleteItem = std::function<qint64(const ScannableItem&)>;

// The executor's answer for one entry.
struct Outcome {
    qsizetype entryIndex = 0;
    std::optional<QString> failure;  // why the item is not gone; nothing when it is
    bool wasMissing = false;         // it was gone before the delete began: nothing freed
    std::optional<QString> notice;   // what went wrong beside an item that is gone
    qint64 freedBytes = 0;           // what left the disk, also from an item that failed
    std::optional<qint64> remainingBytes;  // what is left of an item that failed, measured again
};

// Hands one item to deleteItem and reads its answer; any exception is that item's failure.
Outcome attempt(const ScannableItem& item, const DeleteItem& deleteItem);

// What a delete has done so far.
struct Tally {
    qint64 deletedCount = 0;
    qint64 freedBytes = 0;        // what the executor says left the disk, failed items' part included
    QStringList errorTexts;       // in the order the failures happened
    QList<FileUrl> deletedPaths;  // where the items that are gone lay
    QStringList notices;          // what went wrong beside items that are gone, in order
    QList<FileUrl> leftIDs;       // ids of the listed items that are gone
    QHash<FileUrl, qint64> remeasured;  // what is left of items that failed, by id
};

// The text shown for one failure: the reason alone where it names the item already, else the
// item's name, ": ", then why.
QString errorText(const ScannableItem& item, const QString& reason);

// Adds one outcome to the tally; returns the ids that leave the selection (none on failure).
QList<FileUrl> record(const Entry& entry, const Outcome& outcome, Tally& tally);
QList<FileUrl> record(const Plan& plan, const Outcome& outcome, Tally& tally);

// Deletes one entry's item; when it cannot go, each confirmed item inside it is tried on its
// own. Returns the ids that leave the selection. Once stop is requested no further item
// begins, and stopped is set.
QList<FileUrl> settle(const Entry& entry, const DeleteItem& deleteItem, const std::stop_token& stop, Tally& tally,
                      bool& stopped);

// The list without the items whose ids left, and with the sizes measured again of items that
// failed; groups left without items go, every other group keeps its place and fields. The links
// of hard-linked files that went with them are taken from what the items that stay tell of those files.
std::vector<CleanupGroup> remainingGroups(const std::vector<CleanupGroup>& groups, const QList<FileUrl>& leftIDs,
                                          const QHash<FileUrl, qint64>& remeasured = {});

// The candidates that do not lie at or below a path that is gone.
template <class Candidate>
std::vector<Candidate> remainingCandidates(const std::vector<Candidate>& candidates, const QList<FileUrl>& gonePaths);

// Hands the plan's items to deleteItem one at a time, in order, on the calling (worker) thread.
// deleteItem throws on failure; any exception is that item's failure. The ids that leave the
// selection go to sendBatch in batches (at most batchSize, and no later than batchDelay after
// the first of them). Once stop is requested no further item begins and nothing more is sent;
// returns false then.
bool execute(const Plan& plan, const DeleteItem& deleteItem, const std::stop_token& stop, Tally& tally,
             const std::function<void(QList<FileUrl>)>& sendBatch, std::size_t batchSize = 256,
             std::chrono::milliseconds batchDelay = std::chrono::milliseconds(8));

// How a delete ends: the state the list shows and the message the banner shows.
struct Conclusion {
    std::optional<QString> errorDetail;  // the failures, one a line; nothing when none failed
    QString message;
    // The last cleanup's date and freed bytes: only a delete in which nothing failed.
    bool recordsCleanup = false;
    // The scan-cache save: whenever something left the disk or the list, failures beside it or
    // not, so that the saved list never holds what is gone.
    bool savesList = false;
};
Conclusion conclude(const Tally& tally);

// Whether path lies at or below one of the folders.
bool liesAtOrBelow(const QString& path, const QSet<QString>& folders);

template <class Candidate>
std::vector<Candidate> remainingCandidates(const std::vector<Candidate>& candidates, const QList<FileUrl>& gonePaths)
{
    if (gonePaths.isEmpty()) return candidates;
    const QSet<QString> gone(gonePaths.begin(), gonePaths.end());
    std::vector<Candidate> result;
    for (const Candidate& candidate : candidates) {
        if (!liesAtOrBelow(candidate.url, gone)) result.push_back(candidate);
    }
    return result;
}

}  // namespace vessa::DeletionPlanning
