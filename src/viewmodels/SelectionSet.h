#pragma once

#include "model/CleanupGroup.h"

#include <QSet>

#include <cstddef>
#include <optional>
#include <span>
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

    // Changes with each wholesale replacement. Within one generation the single changes are
    // numbered from 0 in order (an id may come more than once); changeCount() is the number of
    // the next one.
    quint64 generation() const { return generation_; }
    std::size_t changeCount() const { return firstKept_ + changed_.size(); }
    // The ids changed from change number `from` on, or nothing when the oldest of them is no
    // longer kept: a reader that far behind reads the whole set again. A long run of changes
    // (a delete removes every item) only forgets old changes, so a reader that keeps up follows
    // it to the end one change at a time.
    std::optional<std::span<const FileUrl>> changedSince(std::size_t from) const
    {
        if (from < firstKept_ || from > changeCount()) return std::nullopt;
        return std::span<const FileUrl>(changed_).subspan(from - firstKept_);
    }

    friend bool operator==(const SelectionSet& a, const SelectionSet& b) { return a.ids_ == b.ids_; }
    friend bool operator==(const SelectionSet& a, const QSet<FileUrl>& b) { return a.ids_ == b; }

private:
    // At most this many changes are kept; the older half goes when the record is full.
    static constexpr std::size_t recordLimit = 1 << 16;

    void record(const FileUrl& id)
    {
        if (changed_.size() >= recordLimit) {
            const std::size_t dropped = recordLimit / 2;
            changed_.erase(changed_.begin(), changed_.begin() + std::ptrdiff_t(dropped));
            firstKept_ += dropped;
        }
        changed_.push_back(id);
    }
    void replaced()
    {
        ++generation_;
        firstKept_ = 0;
        changed_.clear();
    }

    QSet<FileUrl> ids_;
    quint64 generation_ = 0;
    std::size_t firstKept_ = 0;  // number of changed_.front()
    std::vector<FileUrl> changed_;
};

}  // namespace vessa
