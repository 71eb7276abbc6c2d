#pragma once

#include "model/CleanupGroup.h"

#include <QSet>

#include <cstddef>
#include <vector>

namespace vessa {

// The selected ids, with a record of the ids changed one by one since the set was last
// replaced as a whole. Figures over a large list read the record to follow a change to a few
// items without looking every listed id up again. Every change goes through this type, so no
// change can slip past the record.
class SelectionSet {
public:
    SelectionSet() = default;
    SelectionSet(QSet<FileUrl> ids) : ids_(std::move(ids)) {}
    SelectionSet& operator=(QSet<FileUrl> ids)
    {
        ids_ = std::move(ids);
        replaced();
        return *this;
    }

    const QSet<FileUrl>& ids() const { return ids_; }
    operator const QSet<FileUrl>&() const { return ids_; }

    bool contains(const FileUrl& id) const { return ids_.contains(id); }
    bool isEmpty() const { return ids_.isEmpty(); }
    qsizetype size() const { return ids_.size(); }
    QSet<FileUrl>::const_iterator begin() const { return ids_.cbegin(); }
    QSet<FileUrl>::const_iterator end() const { return ids_.cend(); }

    void reserve(qsizetype size) { ids_.reserve(size); }
    void insert(const FileUrl& id)
    {
        ids_.insert(id);
        record(id);
    }
    void remove(const FileUrl& id)
    {
        ids_.remove(id);
        record(id);
    }
    void clear()
    {
        ids_.clear();
        replaced();
    }

    // Changes with each wholesale replacement; within one generation, changed() lists every id
    // inserted or removed since it began, in order (an id may appear more than once).
    quint64 generation() const { return generation_; }
    const std::vector<FileUrl>& changed() const { return changed_; }

    friend bool operator==(const SelectionSet& a, const SelectionSet& b) { return a.ids_ == b.ids_; }
    friend bool operator==(const SelectionSet& a, const QSet<FileUrl>& b) { return a.ids_ == b; }

private:
    // Past this many single changes, a reader is as well off reading the whole set again.
    static constexpr std::size_t recordLimit = 1 << 16;

    void record(const FileUrl& id)
    {
        if (changed_.size() >= recordLimit) {
            replaced();
            return;
        }
        changed_.push_back(id);
    }
    void replaced()
    {
        ++generation_;
        changed_.clear();
    }

    QSet<FileUrl> ids_;
    quint64 generation_ = 0;
    std::vector<FileUrl> changed_;
};

}  // namespace vessa
