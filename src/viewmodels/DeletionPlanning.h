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
    ScannableItem item;
    // Ids of the other listed items at or below the item's path, in list order; they leave the
    // list and the selection with it and are never handed to the executor themselves.
    QList<FileUrl> riders;
    // How many of those riders were confirmed for deletion too (distinct ids).
    qint64 confirmedRiders = 0;
};

struct Plan {
    std::vector<Entry> entries;  // in list order
};

// The items that are selected, listed and (when restrictedTo is given) in restrictedTo, in
// list order. An id listed twice is handed over once; an item lying inside another such item
// is not handed over at all: removing the outer one removes it.
Plan plan(const std::vector<CleanupGroup>& groups, const QSet<FileUrl>& selected,
          const std::optional<QSet<FileUrl>>& restrictedTo);

// The executor's answer for one entry: nothing when the item is gone, else why it is not.
struct Outcome {
    qsizetype entryIndex = 0;
    std::optional<QString> failure;
};

// What a delete has done so far.
struct Tally {
    qint64 deletedCount = 0;
    qint64 freedBytes = 0;        // sizes of the items the executor removed; riders are not added again
    QStringList errorTexts;       // in the order the failures happened
    QList<FileUrl> deletedPaths;  // paths of the items the executor removed
};

// The text shown for one failure: the item's name, ": ", then why.
QString errorText(const ScannableItem& item, const QString& reason);

// Adds one outcome to the tally; returns the ids that leave the selection (none on failure).
QList<FileUrl> record(const Plan& plan, const Outcome& outcome, Tally& tally);

// The list without every item lying at or below a removed path; groups left without items
// go, every other group keeps its place and fields.
std::vector<CleanupGroup> remainingGroups(const std::vector<CleanupGroup>& groups, const QList<FileUrl>& removedPaths);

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

}  // namespace vessa::DeletionPlanning
