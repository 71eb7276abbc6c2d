/*
 * Keeps a mark per slot of the last list index read and turns the marks into selection figures and
 * per-group counts. read() follows the selection's change record since the previous read when it
 * can. When the index object or the selection's generation differs, or the record no longer keeps
 * the unread changes, it rebuilds every mark from the whole set. Figures are worked out again only
 * after a mark may have changed. groupCounts and listedIDs call read first, so they always answer
 * for the current marks.
 */
#include "viewmodels/SelectionFigures.h"

#include <algorithm>

namespace vessa {

void SelectionFigures::mark(int slot, bool selected)
{
    char& marked = marked_[size_t(slot)];
    // Setting a slot to the state it already has leaves the count alone, so an id that comes
    // several times in the record is counted once.
    if (bool(marked) == selected) return;
    marked = selected;
    markedCount_ += selected ? 1 : -1;
}

void SelectionFigures::markEverything(const SelectionSet& selection)
{
    // Every slot starts unmarked, sized to the index's slot count.
    marked_.assign(size_t(index_->slotCount()), 0);
    markedCount_ = 0;
    // Whichever side is smaller is walked.
    if (selection.size() <= index_->slotCount()) {
        for (const FileUrl& id : selection) {
            // Ids with no slot in the index stay unmarked, which is how markedCount_ can fall
            // below selection.size().
            if (const auto slot = index_->slotOf(id)) mark(*slot, true);
        }
    } else {
        for (int slot = 0; slot < int(index_->slotCount()); ++slot) {
            if (selection.contains(index_->idAt(slot))) mark(slot, true);
        }
    }
}

const SelectionFigures::Figures& SelectionFigures::read(const std::shared_ptr<const ListIndex>& index,
                                                        const SelectionSet& selection)
{
    std::optional<std::span<const FileUrl>> unread;
    // changedSince returns nothing when this reader is behind what the record keeps, so that case
    // falls into the rebuild as well.
    if (index == index_ && generation_ == selection.generation()) unread = selection.changedSince(recordRead_);
    if (!unread) {
        index_ = index;
        generation_ = selection.generation();
        markEverything(selection);
        fresh_ = false;
    } else {
        for (const FileUrl& id : *unread) {
            if (const auto slot = index_->slotOf(id)) mark(*slot, selection.contains(id));
            // Any unread change forces a recount, even one that leaves every mark as it was.
            fresh_ = false;
        }
    }
    // The next read starts at the first change after this one.
    recordRead_ = selection.changeCount();
    if (fresh_) return figures_;

    figures_ = Figures{};
    figures_.itemCount = markedCount_;
    // Five selected ids of which four have a slot give markedCount_ 4, so this is false.
    figures_.everySelectedIDListed = markedCount_ == selection.size();
    if (markedCount_ > 0) {
        std::vector<char> groups(size_t(index_->groupCount()), 0);
        const ListIndex::Marked marked = index_->markedFigures(marked_, &groups);
        figures_.bytes = marked.bytes;
        figures_.freedBytes = marked.freedBytes;
        // markedFigures fills the per-group flags; groups holding at least one marked slot are
        // counted.
        figures_.groupCount = std::count(groups.begin(), groups.end(), 1);
    }
    groupCounts_.assign(size_t(index_->groupCount()), Count{});
    for (int group = 0; group < int(index_->groupCount()); ++group) {
        const std::vector<int>& selectable = index_->selectableSlots(group);
        Count& count = groupCounts_[size_t(group)];
        count.selectable = qint64(selectable.size());
        // With nothing marked, selected stays 0, but each group's selectable count is still filled
        // in.
        if (markedCount_ == 0) continue;
        for (const int slot : selectable) count.selected += marked_[size_t(slot)];
    }
    fresh_ = true;
    return figures_;
}

const std::vector<SelectionFigures::Count>& SelectionFigures::groupCounts(const std::shared_ptr<const ListIndex>& index,
                                                                          const SelectionSet& selection)
{
    read(index, selection);
    return groupCounts_;
}

QSet<FileUrl> SelectionFigures::listedIDs(const std::shared_ptr<const ListIndex>& index, const SelectionSet& selection)
{
    // When every id is listed, the selection's own set is returned rather than a new one built
    // slot by slot.
    if (read(index, selection).everySelectedIDListed) return selection.ids();
    QSet<FileUrl> listed;
    listed.reserve(markedCount_);
    for (int slot = 0; slot < int(marked_.size()); ++slot) {
        if (marked_[size_t(slot)]) listed.insert(index_->idAt(slot));
    }
    return listed;
}

}  // namespace vessa
