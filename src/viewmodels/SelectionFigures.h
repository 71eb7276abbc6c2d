#pragma once

#include "viewmodels/ListIndex.h"
#include "viewmodels/SelectionSet.h"

#include <QSet>

#include <memory>
#include <utility>
#include <vector>

namespace vessa {

// The figures of a selection over one list, as the delete confirmation and the summary show
// them. Worked out once per change of either and kept: a change to a few items is followed
// from the selection's record, so on a list of many thousands of items a toggle costs a walk
// over numbers, not a lookup of every listed id.
class SelectionFigures {
public:
    struct Figures {
        qint64 bytes = 0;       // each place once
        qint64 freedBytes = 0;  // what deleting them frees: files with a link elsewhere stay
        qint64 groupCount = 0;  // groups with a selected item
        qint64 itemCount = 0;   // selected ids that are listed
        bool everySelectedIDListed = true;
    };
    // Of one group's items: those that can be selected, and how many of them are.
    struct Count {
        qint64 selectable = 0;
        qint64 selected = 0;
        friend bool operator==(const Count&, const Count&) = default;
    };

    // The figures of selection over the list index describes.
    const Figures& read(const std::shared_ptr<const ListIndex>& index, const SelectionSet& selection);
    // Per group of the list, in list order.
    const std::vector<Count>& groupCounts(const std::shared_ptr<const ListIndex>& index, const SelectionSet& selection);
    // The selected ids that are listed: the selection itself, shared, when every id is.
    QSet<FileUrl> listedIDs(const std::shared_ptr<const ListIndex>& index, const SelectionSet& selection);

    // Lets go of the index read last and hands it over; the next read works the figures out
    // afresh. A replaced list's index can so be freed off the main thread.
    std::shared_ptr<const ListIndex> releaseIndex()
    {
        fresh_ = false;
        return std::exchange(index_, nullptr);
    }

private:
    void markEverything(const SelectionSet& selection);
    void mark(int slot, bool selected);

    std::shared_ptr<const ListIndex> index_;
    quint64 generation_ = 0;
    std::size_t recordRead_ = 0;
    bool fresh_ = false;  // figures_ matches the marks
    std::vector<char> marked_;  // per slot of the index
    qsizetype markedCount_ = 0;
    Figures figures_;
    std::vector<Count> groupCounts_;
};

}  // namespace vessa
