/*
 * Holds whole records in a map and heuristic ones in a key-sorted vector of small records, each
 * pointing at a shared slot of safety, reason and date and taking its name either from the end of
 * its key or from names_. The iterator walks both sorted stores at once, always taking the smaller
 * key, and builds a heuristic record only when it is read. Every change keeps a key in exactly one
 * of the two stores. sharedIndex removes duplicate shared slots by first checking the last slot
 * used, then a map keyed by value.
 */
#include "ai/EnrichmentEntries.h"

#include "model/SharedText.h"

#include <algorithm>
#include <iterator>

namespace vessa {

namespace {

// Two dates share a slot only when they read back the same in every way the record is used.
int dateShape(const QDateTime& date)
{
    // An invalid date gets -1, so its shape never equals that of a valid date.
    if (!date.isValid()) return -1;
    // Combines the time spec and the UTC offset in seconds into one number; for example
    // Qt::OffsetFromUTC (2) at +3600 gives 203600.
    return int(date.timeSpec()) * 100'000 + date.offsetFromUtc();
}

}  // namespace

// ---- Iteration: the whole records and the heuristic ones, merged in key order ----------------

bool EnrichmentEntries::const_iterator::atHeuristic() const
{
    // With no heuristic entries left, the walk continues through whole_.
    if (heuristic_ >= owner_->heuristics_.size()) return false;
    if (whole_ == owner_->whole_.end()) return true;
    // No key is held in both stores, so a strict comparison is enough to choose which one comes
    // next.
    return owner_->heuristics_[heuristic_].key < whole_->first;
}

EnrichmentEntries::const_iterator::reference EnrichmentEntries::const_iterator::operator*() const
{
    if (!atHeuristic()) return *whole_;
    const Heuristic& heuristic = owner_->heuristics_[heuristic_];
    // The record is cached inside the iterator, so the reference it returns lasts only until the
    // iterator is advanced or destroyed.
    if (!built_ || !(built_->first == heuristic.key)) built_.emplace(heuristic.key, owner_->built(heuristic));
    return *built_;
}

EnrichmentEntries::const_iterator& EnrichmentEntries::const_iterator::operator++()
{
    if (atHeuristic()) {
        ++heuristic_;
    } else {
        ++whole_;
    }
    built_.reset();
    return *this;
}

EnrichmentEntries::EnrichmentEntries(std::initializer_list<value_type> entries)
{
    // Entries are inserted one by one, so a later duplicate key overwrites an earlier one.
    for (const auto& [key, enrichment] : entries) insert_or_assign(key, enrichment);
}

EnrichmentEntries EnrichmentEntries::fromList(std::vector<std::pair<EnrichmentKey, Enrichment>> list)
{
    // The stable sort keeps equal keys in input order; keeping only the last entry of each run
    // therefore lets the later one win.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EnrichmentEntries entries;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i + 1 < list.size() && list[i + 1].first == list[i].first) continue;  // a later one wins
        auto& [key, enrichment] = list[i];
        // Keys reach this point unique and ascending, so push_back keeps heuristics_ sorted
        // without searching.
        if (!isHeldAsHeuristic(enrichment)) {
            entries.whole_.emplace(key, std::move(enrichment));
            continue;
        }
        Heuristic heuristic{key, entries.sharedIndex(enrichment.safety, enrichment.reason, enrichment.updatedAt),
                            nameFrom(key, enrichment.friendlyName)};
        if (heuristic.nameFrom < 0) entries.names_.emplace(key, std::move(enrichment.friendlyName));
        entries.heuristics_.push_back(std::move(heuristic));
    }
    return entries;
}

EnrichmentEntries::const_iterator EnrichmentEntries::begin() const
{
    return const_iterator(this, whole_.begin(), 0);
}

EnrichmentEntries::const_iterator EnrichmentEntries::end() const
{
    return const_iterator(this, whole_.end(), heuristics_.size());
}

EnrichmentEntries::const_iterator EnrichmentEntries::find(const EnrichmentKey& key) const
{
    // The iterator stands where a walk from begin() would reach the key.
    const auto heuristic = heuristicAt(key);
    const auto heuristicIndex = std::size_t(heuristic - heuristics_.begin());
    if (heuristic != heuristics_.end() && heuristic->key == key) {
        // lower_bound points at the first whole entry after key, which is where a walk from
        // begin() would stand.
        return const_iterator(this, whole_.lower_bound(key), heuristicIndex);
    }
    const auto whole = whole_.find(key);
    if (whole == whole_.end()) return end();
    // heuristicIndex counts the heuristic keys below key, which is the walk position on the
    // heuristic side.
    return const_iterator(this, whole, heuristicIndex);
}

bool EnrichmentEntries::contains(const EnrichmentKey& key) const
{
    const auto heuristic = heuristicAt(key);
    return (heuristic != heuristics_.end() && heuristic->key == key) || whole_.contains(key);
}

bool EnrichmentEntries::adoptKey(const EnrichmentKey& key)
{
    const auto heuristic = heuristicAt(key);
    if (heuristic != heuristics_.end() && heuristic->key == key) {
        // Equal text: the order does not change.
        heuristics_[std::size_t(heuristic - heuristics_.begin())].key = key;
        return true;
    }
    // Extracting and reinserting the map node replaces the stored key object and leaves the record
    // in place.
    auto node = whole_.extract(key);
    if (node.empty()) return false;
    node.key() = key;
    whole_.insert(std::move(node));
    return true;
}

// ---- Changes ----------------------------------------------------------------------------------

bool EnrichmentEntries::isHeldAsHeuristic(const Enrichment& enrichment)
{
    // Only records that built() can reproduce exactly are held this way.
    return enrichment.source == EnrichmentSource::heuristic && !enrichment.kind && !enrichment.modelVersion;
}

void EnrichmentEntries::insert_or_assign(const EnrichmentKey& key, Enrichment enrichment)
{
    if (!isHeldAsHeuristic(enrichment)) {
        eraseHeuristic(key);
        whole_.insert_or_assign(key, std::move(enrichment));
        return;
    }
    whole_.erase(key);
    Heuristic heuristic{key, sharedIndex(enrichment.safety, enrichment.reason, enrichment.updatedAt),
                        nameFrom(key, enrichment.friendlyName)};
    if (heuristic.nameFrom < 0) {
        names_.insert_or_assign(key, std::move(enrichment.friendlyName));
    } else {
        names_.erase(key);
    }
    // When the key is the largest so far, lower_bound returns end() and the insert becomes an
    // append.
    const auto at = std::lower_bound(heuristics_.begin(), heuristics_.end(), key,
                                     [](const Heuristic& h, const EnrichmentKey& k) { return h.key < k; });
    if (at != heuristics_.end() && at->key == key) {
        *at = std::move(heuristic);
    } else {
        heuristics_.insert(at, std::move(heuristic));
    }
}

Enrichment& EnrichmentEntries::operator[](const EnrichmentKey& key)
{
    // Changed in place, an entry is held whole from here on.
    const auto heuristic = heuristicAt(key);
    if (heuristic != heuristics_.end() && heuristic->key == key) {
        // The record is built before eraseHeuristic runs, because erasing also drops its names_
        // entry.
        Enrichment enrichment = built(*heuristic);
        eraseHeuristic(key);
        return whole_.insert_or_assign(key, std::move(enrichment)).first->second;
    }
    // A key held nowhere gets a default record here.
    return whole_[key];
}

std::int32_t EnrichmentEntries::nameFrom(const EnrichmentKey& key, const QString& friendlyName)
{
    // The name is most often the key's last characters (the item's name after its path).
    const QString& raw = key.rawValue;
    // For key "/a/Foo.app" and name "Foo.app" the result is 10 - 7 = 3. An empty name, or a name
    // as long as the key, is kept in names_ instead.
    if (friendlyName.isEmpty() || friendlyName.size() >= raw.size() || !raw.endsWith(friendlyName)) return -1;
    return std::int32_t(raw.size() - friendlyName.size());
}

std::uint32_t EnrichmentEntries::sharedIndex(Safety safety, const QString& reason, const QDateTime& updatedAt)
{
    if (lastShared_ < shared_.size()) {
        const Shared& last = shared_[lastShared_];
        if (last.safety == safety && last.reason == reason && last.updatedAt == updatedAt &&
            dateShape(last.updatedAt) == dateShape(updatedAt)) {
            return lastShared_;
        }
    }
    // An invalid date is mapped to 0 ms; its shape of -1 keeps it apart from a valid epoch date.
    auto value = std::make_tuple(int(safety), reason, updatedAt.isValid() ? updatedAt.toMSecsSinceEpoch() : 0,
                                 dateShape(updatedAt));
    const auto found = sharedByValue_.find(value);
    // The assignment also updates lastShared_, so the next item of the same run takes the fast
    // path.
    if (found != sharedByValue_.end()) return lastShared_ = found->second;
    lastShared_ = std::uint32_t(shared_.size());
    shared_.push_back(Shared{safety, reason, updatedAt});
    sharedByValue_.emplace(std::move(value), lastShared_);
    return lastShared_;
}

bool EnrichmentEntries::mergeHeuristics(std::vector<Heuristic> added, const std::vector<QString>& names)
{
    const auto byKey = [](const Heuristic& a, const Heuristic& b) { return a.key < b.key; };
    // The first one given for a key wins; one already held, whole or heuristic, stays.
    std::stable_sort(added.begin(), added.end(), byKey);
    auto kept = added.begin();
    for (auto next = added.begin(); next != added.end(); ++next) {
        // After the sort, equal keys sit next to each other, so comparing with the last kept entry
        // keeps only the first one given. Keys already held are skipped.
        if ((kept != added.begin() && (kept - 1)->key == next->key) || contains(next->key)) continue;
        if (next->nameFrom < 0) {
            // A negative nameFrom encodes an index into names: -3 means names[2]. Afterwards it is
            // set to -1, which means the name is in names_.
            names_.insert_or_assign(next->key, names[std::size_t(-1 - next->nameFrom)]);
            next->nameFrom = -1;
        }
        if (kept != next) *kept = std::move(*next);
        ++kept;
    }
    added.erase(kept, added.end());
    if (added.empty()) return false;
    if (heuristics_.empty()) {
        heuristics_ = std::move(added);
        return true;
    }
    std::vector<Heuristic> merged;
    merged.reserve(heuristics_.size() + added.size());
    // Both inputs are sorted and share no key, so the merged list stays sorted with no duplicates.
    std::merge(std::make_move_iterator(heuristics_.begin()), std::make_move_iterator(heuristics_.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()), std::back_inserter(merged),
               byKey);
    heuristics_ = std::move(merged);
    return true;
}

std::vector<EnrichmentEntries::Heuristic>::const_iterator EnrichmentEntries::heuristicAt(const EnrichmentKey& key) const
{
    return std::lower_bound(heuristics_.begin(), heuristics_.end(), key,
                            [](const Heuristic& h, const EnrichmentKey& k) { return h.key < k; });
}

Enrichment EnrichmentEntries::built(const Heuristic& heuristic) const
{
    // Shared slots are never removed, so every stored index stays valid.
    const Shared& shared = shared_[heuristic.shared];
    QString name;
    if (heuristic.nameFrom >= 0) {
        // The name is the part of the key that starts at nameFrom.
        name = SharedText::tail(heuristic.key.rawValue, heuristic.nameFrom);
    } else if (const auto found = names_.find(heuristic.key); found != names_.end()) {
        name = found->second;
    }
    // kind and modelVersion are left empty, which matches what isHeldAsHeuristic requires.
    return Enrichment{name,         shared.safety,   shared.reason, std::nullopt, EnrichmentSource::heuristic,
                      std::nullopt, shared.updatedAt};
}

void EnrichmentEntries::eraseHeuristic(const EnrichmentKey& key)
{
    const auto at = heuristicAt(key);
    if (at == heuristics_.end() || !(at->key == key)) return;
    heuristics_.erase(at);
    names_.erase(key);
}

}  // namespace vessa
