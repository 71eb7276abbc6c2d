#pragma once

#include "model/CleanupGroup.h"
#include "model/Enrichment.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <tuple>
#include <optional>
#include <utility>
#include <vector>

namespace vessa {

// The enrichments by key, in key order, read like a map. A heuristic entry (no kind, no model
// version) is held as its key, an index into the safeties, reasons and dates its entries share
// and its name only where the key does not end with it: a list of many thousands of seeded items
// then costs a few dozen bytes an item instead of a whole record. Reading such an entry builds
// the same record it was given.
class EnrichmentEntries {
public:
    using key_type = EnrichmentKey;
    using mapped_type = Enrichment;
    using value_type = std::pair<const EnrichmentKey, Enrichment>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = EnrichmentEntries::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.whole_ == b.whole_ && a.heuristic_ == b.heuristic_;
        }

    private:
        friend class EnrichmentEntries;
        const_iterator(const EnrichmentEntries* owner, std::map<EnrichmentKey, Enrichment>::const_iterator whole,
                       std::size_t heuristic)
            : owner_(owner), whole_(whole), heuristic_(heuristic)
        {
        }
        bool atHeuristic() const;

        const EnrichmentEntries* owner_ = nullptr;
        std::map<EnrichmentKey, Enrichment>::const_iterator whole_;
        std::size_t heuristic_ = 0;
        mutable std::optional<value_type> built_;  // a heuristic entry, built when read
    };
    using iterator = const_iterator;

    EnrichmentEntries() = default;
    EnrichmentEntries(std::initializer_list<value_type> entries);
    // Entries in any order, many at once: the later of equal keys wins, as one by one.
    static EnrichmentEntries fromList(std::vector<std::pair<EnrichmentKey, Enrichment>> list);

    const_iterator begin() const;
    const_iterator end() const;
    const_iterator find(const EnrichmentKey& key) const;
    bool contains(const EnrichmentKey& key) const;
    std::size_t size() const { return whole_.size() + heuristics_.size(); }
    bool empty() const { return size() == 0; }

    void insert_or_assign(const EnrichmentKey& key, Enrichment enrichment);
    // The entry to change in place; a new one is a default record.
    Enrichment& operator[](const EnrichmentKey& key);

    // Heuristic entries for many items at once, in one sort: produce is called with an add
    // function taking (key, friendlyName, safety, reason, updatedAt); expected is how many it will
    // likely give. Each key not held yet gets the first entry given for it. True when an entry
    // was added.
    template <typename Produce>
    bool insertMissingHeuristics(std::size_t expected, Produce produce)
    {
        std::vector<Heuristic> added;
        added.reserve(expected);
        std::vector<QString> addedNames;
        produce([&](const EnrichmentKey& key, const QString& friendlyName, Safety safety, const QString& reason,
                    const QDateTime& updatedAt) {
            Heuristic heuristic{key, sharedIndex(safety, reason, updatedAt), nameFrom(key, friendlyName)};
            if (heuristic.nameFrom < 0) {
                heuristic.nameFrom = -1 - std::int32_t(addedNames.size());
                addedNames.push_back(friendlyName);
            }
            added.push_back(std::move(heuristic));
        });
        return mergeHeuristics(std::move(added), addedNames);
    }

    // When key is held, its entry takes key's characters (the same text): a restored list and
    // the enrichments read from the file then keep one copy of each key. True when held.
    bool adoptKey(const EnrichmentKey& key);

    // Whether insert_or_assign of a heuristic entry under key is an append, not a move of the
    // entries after it: one by one, entries in key order cost no more than in a map.
    bool appendsInOrder(const EnrichmentKey& key) const
    {
        return heuristics_.empty() || !(key < heuristics_.back().key);
    }

    // Gives back what room the heuristic entries' list holds beyond them.
    void squeeze() { heuristics_.shrink_to_fit(); }

    // Whether this entry is held as a heuristic one: what it reads as is built from its key.
    static bool isHeldAsHeuristic(const Enrichment& enrichment);

private:
    struct Shared {
        Safety safety = Safety::seguro;
        QString reason;
        QDateTime updatedAt;
    };
    struct Heuristic {
        EnrichmentKey key;
        std::uint32_t shared = 0;
        std::int32_t nameFrom = -1;  // the name is the key from here on; -1: in names_
    };

    // Where in the key the name starts, or -1 when the key does not end with it.
    static std::int32_t nameFrom(const EnrichmentKey& key, const QString& friendlyName);
    std::uint32_t sharedIndex(Safety safety, const QString& reason, const QDateTime& updatedAt);
    // added's names that the key does not give are in names, at -1 - nameFrom.
    bool mergeHeuristics(std::vector<Heuristic> added, const std::vector<QString>& names);
    std::vector<Heuristic>::const_iterator heuristicAt(const EnrichmentKey& key) const;
    Enrichment built(const Heuristic& heuristic) const;
    void eraseHeuristic(const EnrichmentKey& key);

    std::map<EnrichmentKey, Enrichment> whole_;
    std::vector<Heuristic> heuristics_;  // by key; no key also in whole_
    std::vector<Shared> shared_;
    std::map<std::tuple<int, QString, qint64, int>, std::uint32_t> sharedByValue_;
    std::uint32_t lastShared_ = 0;            // a run of items of one group shares one slot
    std::map<EnrichmentKey, QString> names_;  // of the heuristic entries whose key does not end with it
};

}  // namespace vessa
