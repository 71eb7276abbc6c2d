#pragma once

#include "model/CleanupGroup.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace vessa::Presentation {

// The groups of one section, read in place in the list they come from rather than copied: the
// sections of a list of many thousands of items then cost a pointer per group. The list they
// were taken from stays alive as long as they do, also after the model has moved on to another.
class SectionGroups {
public:
    using List = std::shared_ptr<const std::vector<CleanupGroup>>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = CleanupGroup;
        using difference_type = std::ptrdiff_t;
        using pointer = const CleanupGroup*;
        using reference = const CleanupGroup&;

        const_iterator() = default;
        explicit const_iterator(std::vector<const CleanupGroup*>::const_iterator at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--()
        {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n)
        {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n)
        {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

    private:
        std::vector<const CleanupGroup*>::const_iterator at_;
    };

    SectionGroups() = default;
    explicit SectionGroups(List list) : list_(std::move(list)) {}

    // The list's group at index joins the section.
    void append(std::size_t index) { groups_.push_back(&(*list_)[index]); }

    std::size_t size() const { return groups_.size(); }
    bool empty() const { return groups_.empty(); }
    const CleanupGroup& operator[](std::size_t index) const { return *groups_[index]; }
    const CleanupGroup& front() const { return *groups_.front(); }
    const CleanupGroup& back() const { return *groups_.back(); }
    const_iterator begin() const { return const_iterator(groups_.begin()); }
    const_iterator end() const { return const_iterator(groups_.end()); }
    const std::vector<const CleanupGroup*>& pointers() const { return groups_; }

    // Equal when they hold equal groups in the same order, wherever those live.
    friend bool operator==(const SectionGroups& a, const SectionGroups& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    List list_;
    std::vector<const CleanupGroup*> groups_;
};

}  // namespace vessa::Presentation
