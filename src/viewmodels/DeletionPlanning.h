#pragma once

#include "model/CleanupGroup.h"

#include <chrono>
#include <functional>
#include <stop_token>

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
    ScannableItem item;  // its url is where the item really lies (see plan)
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

// Where a listed path really lies (links on the way resolved); the path itself when not given.
using RealLocation = std::function<QString(const QString& path)>;

// The items that are selected, listed and (when restrictedTo is given) in restrictedTo, in
// list order. An id listed twice is handed over once; an item lying inside another such item
// is not handed over at all: removing the outer one removes it. Inside means where the items
// really lie: an item listed below a link lies where the link leads, is handed over by that
// path, and neither rides with the link nor leaves the list with it.
Plan plan(const std::vector<CleanupGroup>& groups, const QSet<FileUrl>& selected,
          const std::optional<QSet<FileUrl>>& restrictedTo, const RealLocation& realLocation = {});

// The executor's answer for one entry.
struct Outcome {
    qsizetype entryIndex = 0;
    std::optional<QString> failure;  // why the item is not gone; nothing when it is
    bool wasMissing = false;         // it was gone before the delete began: nothing freed
    std::optional<QString> notice;   // what went wrong beside an item that is gone
};

// Hands one item to deleteItem and reads its answer; any exception is that item's failure.
Outcome attempt(const ScannableItem& item, const std::function<void(const ScannableItem&)>& deleteItem);

// What a delete has done so far.
struct Tally {
    qint64 deletedCount = 0;
    qint64 freedBytes = 0;        // sizes of the items the executor removed; riders are not added again
    QStringList errorTexts;       // in the order the failures happened
    QList<FileUrl> deletedPaths;  // where the items that are gone lay
    QStringList notices;          // what went wrong beside items that are gone, in order
    QList<FileUrl> leftIDs;       // ids of the listed items that are gone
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
QList<FileUrl> settle(const Entry& entry, const std::function<void(const ScannableItem&)>& deleteItem,
                      const std::stop_token& stop, Tally& tally, bool& stopped);

// The list without the items whose ids left; groups left without items go, every other group
// keeps its place and fields. The links of hard-linked files that went with them are taken
// from what the items that stay tell of those files.
std::vector<CleanupGroup> remainingGroups(const std::vector<CleanupGroup>& groups, const QList<FileUrl>& leftIDs);

// The candidates that do not lie at or below a path that is gone.
template <class Candidate>
std::vector<Candidate> remainingCandidates(const std::vector<Candidate>& candidates, const QList<FileUrl>& gonePaths);

// Hands the plan's items to deleteItem one at a time, in order, on the calling (worker) thread.
// deleteItem throws on failure; any exception is that item's failure. The ids that leave the
// selection go to sendBatch in batches (at most batchSize, and no later than batchDelay after
// the first of them). Once stop is requested no further item begins and nothing more is sent;
// returns false then.
bool execute(const Plan& plan, const std::function<void(const ScannableItem&)>& deleteItem, const std::stop_token& stop,
             Tally& tally, const std::function<void(QList<FileUrl>)>& sendBatch, std::size_t batchSize = 256,
             std::chrono::milliseconds batchDelay = std::chrono::milliseconds(8));

// How a delete ends: the state the list shows and the message the banner shows.
struct Conclusion {
    std::optional<QString> errorDetail;  // the failures, one a line; nothing when none failed
    QString message;
    bool recordsCleanup = false;  // date, freed bytes and the scan-cache save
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
