#include "viewmodels/ListIndex.h"

#include "engine/GroupConsolidation.h"
#include "model/Paths.h"
#include "viewmodels/Presentation.h"
#include "viewmodels/Selection.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace vessa {

ListIndex::ListIndex(const std::vector<CleanupGroup>& groups) : groupCount_(qsizetype(groups.size()))
{
    qsizetype itemCount = 0;
    for (const auto& group : groups) itemCount += qsizetype(group.items.size());
    slotByID_.reserve(itemCount);
    idBySlot_.reserve(size_t(itemCount));
    selectableSlots_.resize(groups.size());

    // Items by standardized path: the items of one distinct path form a run. Until the runs
    // are laid out, an entry's runStart holds its run's number.
    std::vector<QString> paths;
    paths.reserve(size_t(itemCount));
    std::vector<Entry> listed;
    listed.reserve(size_t(itemCount));
    // The items' hard-linked files by entry, kept only while some item has any.
    std::vector<const LinkedFiles*> listedLinks;
    bool anyLinked = false;
    // Views of the texts in paths: a growing vector moves the strings' handles, not their text.
    QHash<QStringView, int> runByPath;
    runByPath.reserve(itemCount);
    for (int g = 0; g < int(groups.size()); ++g) {
        if (groupByID_.contains(groups[size_t(g)].id)) {
            groupIDsUnique_ = false;
        } else {
            groupByID_.insert(groups[size_t(g)].id, g);
        }
        // A group that is not shown counts for nothing: its items are never selected nor deleted.
        if (!Presentation::holdsBytes(groups[size_t(g)])) continue;
        for (const ScannableItem& item : groups[size_t(g)].items) {
            // Numbers are stored plus one, so that a new key's zero tells it apart.
            int& storedSlot = slotByID_[item.id];
            if (storedSlot == 0) {
                idBySlot_.push_back(item.id);
                storedSlot = int(idBySlot_.size());
            }
            const int slot = storedSlot - 1;
            if (!Selection::isSelectionDisabled(item)) {
                auto& selectable = selectableSlots_[size_t(g)];
                if (selectable.empty()) selectable.reserve(groups[size_t(g)].items.size());
                selectable.push_back(slot);
            }
            QString path = Paths::standardize(item.url);
            int& storedRun = runByPath[QStringView(path)];
            if (storedRun == 0) {
                paths.push_back(std::move(path));
                storedRun = int(paths.size());
            }
            if (!item.linkedFiles.isEmpty() && !anyLinked) {
                anyLinked = true;
                listedLinks.resize(listed.size(), nullptr);
            }
            if (anyLinked) listedLinks.push_back(item.linkedFiles.isEmpty() ? nullptr : &item.linkedFiles);
            listed.push_back(Entry{item.size, slot, g, storedRun - 1, -1});
        }
    }

    // The nearest listed folder around a path: its longest listed prefix that ends before a
    // "/". No prefix shorter than the shortest listed path can be listed.
    qsizetype shortest = std::numeric_limits<qsizetype>::max();
    for (const QString& path : paths) shortest = std::min(shortest, path.size());
    std::vector<int> enclosingRun(paths.size(), -1);
    for (int run = 0; run < int(paths.size()); ++run) {
        const QStringView path(paths[size_t(run)]);
        for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); slash >= shortest;
             slash = slash > 0 ? path.lastIndexOf(QLatin1Char('/'), slash - 1) : -1) {
            const auto found = runByPath.constFind(path.left(slash));
            if (found != runByPath.cend()) {
                enclosingRun[size_t(run)] = found.value() - 1;
                break;
            }
        }
    }

    // Runs in order of path length, so that a folder comes before everything inside it; in a
    // run, the largest item last.
    std::vector<int> order(paths.size());
    for (int run = 0; run < int(paths.size()); ++run) order[size_t(run)] = run;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return paths[size_t(a)].size() < paths[size_t(b)].size(); });
    std::vector<int> runSize(paths.size(), 0);
    for (const Entry& entry : listed) ++runSize[size_t(entry.runStart)];
    std::vector<int> firstEntryOfRun(paths.size(), 0);
    int next = 0;
    for (const int run : order) {
        firstEntryOfRun[size_t(run)] = next;
        next += runSize[size_t(run)];
    }
    entries_.resize(listed.size());
    std::vector<const LinkedFiles*> placedLinks(anyLinked ? listed.size() : 0, nullptr);
    std::vector<int> filled(paths.size(), 0);
    for (std::size_t at = 0; at < listed.size(); ++at) {
        const Entry& entry = listed[at];
        const int run = entry.runStart;
        const int start = firstEntryOfRun[size_t(run)];
        const int position = start + filled[size_t(run)]++;
        Entry& placed = entries_[size_t(position)];
        placed = entry;
        placed.runStart = start;
        const int enclosing = enclosingRun[size_t(run)];
        placed.enclosing = enclosing >= 0 ? firstEntryOfRun[size_t(enclosing)] : -1;
        if (!placedLinks.empty()) placedLinks[size_t(position)] = listedLinks[at];
    }
    for (int run = 0; run < int(paths.size()); ++run) {
        if (runSize[size_t(run)] < 2) continue;
        const int first = firstEntryOfRun[size_t(run)];
        const int length = runSize[size_t(run)];
        if (placedLinks.empty()) {
            std::stable_sort(entries_.begin() + first, entries_.begin() + first + length,
                             [](const Entry& a, const Entry& b) { return a.size < b.size; });
            continue;
        }
        // The linked files move with their entries.
        std::vector<std::pair<Entry, const LinkedFiles*>> sorted(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) {
            sorted[size_t(i)] = {entries_[size_t(first + i)], placedLinks[size_t(first + i)]};
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first.size < b.first.size; });
        for (int i = 0; i < length; ++i) {
            std::tie(entries_[size_t(first + i)], placedLinks[size_t(first + i)]) = sorted[size_t(i)];
        }
    }
    if (!placedLinks.empty()) linkOverlap_ = LinkOverlap(placedLinks);

    distinctBytes_ = markedBytes(std::vector<char>(idBySlot_.size(), 1));
    sumGroups();
}

template <typename Include, typename Mark>
ListIndex::Sum ListIndex::sumOnce(Include include, Mark mark) const
{
    // Per run: whether it or a folder around it counted, so that the paths inside it add nothing.
    std::vector<char> covered(entries_.size(), 0);
    Sum sum;
    std::vector<int> linked;  // the counted entries whose hard-linked files matter
    const int count = int(entries_.size());
    for (int start = 0; start < count;) {
        int end = start + 1;
        while (end < count && entries_[size_t(end)].runStart == start) ++end;
        int largest = -1;
        for (int i = start; i < end; ++i) {
            const Entry& entry = entries_[size_t(i)];
            if (!include(entry)) continue;
            largest = i;
            mark(entry);
        }
        const int enclosing = entries_[size_t(start)].enclosing;
        const bool inside = enclosing >= 0 && covered[size_t(enclosing)];
        if (largest >= 0 && !inside) {
            sum.bytes = GroupConsolidation::addSizes(sum.bytes, entries_[size_t(largest)].size);
            if (linkOverlap_.matters(largest)) linked.push_back(largest);
        }
        covered[size_t(start)] = inside || largest >= 0;
        start = end;
    }
    if (!linked.empty()) sum.links = linkOverlap_.over(linked);
    return sum;
}

// Each group's sum in one walk: an entry counts for its group unless it is the smaller of two
// of that group at one path, or a folder around it lists an item of that group.
void ListIndex::sumGroups()
{
    groupBytes_.assign(size_t(groupCount_), 0);
    const int count = int(entries_.size());
    const auto runHolds = [&](int start, int group) {
        for (int i = start; i < count && entries_[size_t(i)].runStart == start; ++i) {
            if (entries_[size_t(i)].group == group) return true;
        }
        return false;
    };
    std::vector<int> seen;
    // Per group, its counted entries whose hard-linked files matter.
    std::vector<std::vector<int>> linked(linkOverlap_.isEmpty() ? 0 : size_t(groupCount_));
    for (int start = 0; start < count;) {
        int end = start + 1;
        while (end < count && entries_[size_t(end)].runStart == start) ++end;
        // Largest last in a run: walking back, the first entry of a group is its largest.
        seen.clear();
        for (int i = end - 1; i >= start; --i) {
            const Entry& entry = entries_[size_t(i)];
            if (std::find(seen.begin(), seen.end(), entry.group) != seen.end()) continue;
            seen.push_back(entry.group);
            bool inside = false;
            for (int around = entries_[size_t(start)].enclosing; around >= 0 && !inside;
                 around = entries_[size_t(around)].enclosing) {
                inside = runHolds(around, entry.group);
            }
            if (!inside) {
                qint64& sum = groupBytes_[size_t(entry.group)];
                sum = GroupConsolidation::addSizes(sum, entry.size);
                if (linkOverlap_.matters(i)) linked[size_t(entry.group)].push_back(i);
            }
        }
        start = end;
    }
    for (std::size_t group = 0; group < linked.size(); ++group) {
        if (linked[group].size() > 1) groupBytes_[group] -= linkOverlap_.over(linked[group]).countedAgain;
    }
}

std::optional<int> ListIndex::slotOf(const FileUrl& id) const
{
    const auto found = slotByID_.constFind(id);
    if (found == slotByID_.cend()) return std::nullopt;
    return found.value() - 1;
}

std::optional<int> ListIndex::groupOf(const QString& groupID) const
{
    const auto found = groupByID_.constFind(groupID);
    if (found == groupByID_.cend()) return std::nullopt;
    return found.value();
}

qint64 ListIndex::markedBytes(const std::vector<char>& markedSlots, std::vector<char>* groupsMarked) const
{
    return markedFigures(markedSlots, groupsMarked).bytes;
}

ListIndex::Marked ListIndex::markedFigures(const std::vector<char>& markedSlots, std::vector<char>* groupsMarked) const
{
    const Sum sum = sumOnce([&](const Entry& entry) { return bool(markedSlots[size_t(entry.slot)]); },
                            [&](const Entry& entry) {
                                if (groupsMarked) (*groupsMarked)[size_t(entry.group)] = 1;
                            });
    const qint64 bytes = sum.bytes - sum.links.countedAgain;
    return Marked{bytes, bytes - sum.links.heldOutside};
}

}  // namespace vessa
