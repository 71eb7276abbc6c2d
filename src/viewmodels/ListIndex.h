#pragma once

#include "engine/LinkOverlap.h"
#include "model/CleanupGroup.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace vessa {

// What the selection's figures need of a list, worked out once per list change and safe to
// build on any thread: every listed item by standardized path with the nearest listed folder
// around it, its group, and its id as a number. The figures then follow a selection change
// with a walk over plain numbers instead of looking every listed id up again.
class ListIndex {
public:
    explicit ListIndex(const std::vector<CleanupGroup>& groups);

    // One listed item. The items at one path form a run, the largest last, and a run comes
    // after the run of every listed folder around it.
    struct Entry {
        qint64 size = 0;
        int slot = 0;       // its id's number
        int group = 0;      // index of its group in the list
        int runStart = 0;   // first entry of its run
        int enclosing = -1; // first entry of the run of the nearest listed folder around it
    };
    const std::vector<Entry>& entries() const { return entries_; }

    // Each path once: an item inside another listed item, or listed twice, counts once, and so
    // does a file that several listed places reach through hard links.
    qint64 distinctBytes() const { return distinctBytes_; }
    qsizetype groupCount() const { return groupCount_; }
    // The same over one group's items (0 for a group that holds no bytes).
    qint64 groupBytes(int group) const { return groupBytes_[size_t(group)]; }
    // False when two groups share an id: groupOf then tells only the first.
    bool groupIDsUnique() const { return groupIDsUnique_; }

    // Distinct listed ids, numbered from 0 in no particular order.
    qsizetype slotCount() const { return qsizetype(idBySlot_.size()); }
    std::optional<int> slotOf(const FileUrl& id) const;
    const FileUrl& idAt(int slot) const { return idBySlot_[size_t(slot)]; }

    // The slots of a group's items that can be selected, in list order, and the group's index
    // by id (the first group of that id).
    const std::vector<int>& selectableSlots(int group) const { return selectableSlots_[size_t(group)]; }
    std::optional<int> groupOf(const QString& groupID) const;

    // The sum over the entries whose slot is marked, each path once: the largest marked item of
    // a path counts, unless a marked item lies around it. Also tells which groups hold a marked
    // item when groupsMarked is given.
    qint64 markedBytes(const std::vector<char>& markedSlots, std::vector<char>* groupsMarked = nullptr) const;
    // The same sum, and what deleting the marked items frees: a file that keeps a link outside
    // them frees nothing.
    struct Marked {
        qint64 bytes = 0;
        qint64 freedBytes = 0;
    };
    Marked markedFigures(const std::vector<char>& markedSlots, std::vector<char>* groupsMarked = nullptr) const;

    // How the listed places' hard-linked files overlap, by entry; empty when no item has any.
    const LinkOverlap& linkOverlap() const { return linkOverlap_; }

private:
    // The sum over the entries include accepts, each path once, and the hard links among the
    // entries that counted.
    struct Sum {
        qint64 bytes = 0;
        LinkOverlap::Correction links;
    };
    template <typename Include, typename Mark>
    Sum sumOnce(Include include, Mark mark) const;
    void sumGroups();

    std::vector<Entry> entries_;
    std::vector<qint64> groupBytes_;
    bool groupIDsUnique_ = true;
    std::vector<std::vector<int>> selectableSlots_;
    QHash<QString, int> groupByID_;
    std::vector<FileUrl> idBySlot_;
    QHash<FileUrl, int> slotByID_;  // each slot plus one
    qint64 distinctBytes_ = 0;
    qsizetype groupCount_ = 0;
    LinkOverlap linkOverlap_;
};

}  // namespace vessa
