/*
 * Builds one table of hard-linked files for a list of places, then answers questions about choices
 * of those places. The constructor sorts the linked files of every place together and splits them
 * into two kinds. A file held by one place only adds its bytes to that place's ownOutside_ total
 * when it has a link outside the place. A file held by several places is stored once in
 * sharedFiles_, and each holder records its own link count in shared_. over() and sharedBetween()
 * only read these tables.
 */
#include "engine/LinkOverlap.h"

#include "engine/GroupConsolidation.h"

#include <algorithm>

namespace vessa {

LinkOverlap::LinkOverlap(const std::vector<const LinkedFiles*>& places)
{
    struct Held {
        LinkedFile file;
        int place = 0;
    };
    std::vector<Held> held;
    for (int place = 0; place < int(places.size()); ++place) {
        // A null place adds no entries and never matters.
        if (!places[size_t(place)]) continue;
        for (const LinkedFile& file : places[size_t(place)]->files()) held.push_back({file, place});
    }
    // With no linked file at all, every table stays empty, so matters() is false for each place
    // and isEmpty() holds.
    if (held.empty()) return;
    // The file ordering puts every entry of one file next to each other, which the run loop below
    // needs. Stable sorting keeps one file's entries in place order.
    std::stable_sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.file < b.file; });

    matters_.assign(places.size(), 0);
    ownOutside_.assign(places.size(), 0);
    shared_.resize(places.size());
    for (std::size_t start = 0; start < held.size();) {
        std::size_t end = start + 1;
        while (end < held.size() && held[end].file.sameFile(held[start].file)) ++end;
        const Held& first = held[start];
        if (end - start == 1) {
            // Held by one place only: it frees the file exactly when all its links lie inside.
            if (first.file.linksInside < first.file.linkCount) {
                ownOutside_[size_t(first.place)] =
                    GroupConsolidation::addSizes(ownOutside_[size_t(first.place)], first.file.bytes);
                matters_[size_t(first.place)] = 1;
            }
        } else {
            SharedFile file{first.file.bytes, first.file.linkCount};
            for (std::size_t at = start + 1; at < end; ++at) {
                // Measured at different times, a file may differ: the larger figures are the safe ones.
                file.bytes = std::max(file.bytes, held[at].file.bytes);
                file.linkCount = std::max(file.linkCount, held[at].file.linkCount);
            }
            const int index = int(sharedFiles_.size());
            sharedFiles_.push_back(file);
            for (std::size_t at = start; at < end; ++at) {
                // Each holder keeps the shared file's index and its own linksInside, so over() can
                // add up links across the chosen places.
                shared_[size_t(held[at].place)].push_back({index, held[at].file.linksInside});
                matters_[size_t(held[at].place)] = 1;
            }
        }
        start = end;
    }
    // Lets over() return a zero correction at once when no place matters.
    anyMatters_ = std::any_of(matters_.begin(), matters_.end(), [](char m) { return m != 0; });
}

LinkOverlap::Correction LinkOverlap::over(const std::vector<int>& chosen) const
{
    Correction correction;
    if (!anyMatters_) return correction;
    std::vector<quint32> holders;
    std::vector<quint32> inside;
    std::vector<int> touched;
    for (const int place : chosen) {
        if (!matters(place)) continue;
        correction.heldOutside = GroupConsolidation::addSizes(correction.heldOutside, ownOutside_[size_t(place)]);
        const auto& files = shared_[size_t(place)];
        if (files.empty()) continue;
        // The counters are sized only at the first chosen place with shared files, so a choice
        // that reaches none allocates nothing.
        if (holders.empty()) {
            holders.assign(sharedFiles_.size(), 0);
            inside.assign(sharedFiles_.size(), 0);
        }
        for (const Shared& file : files) {
            // touched lists each shared file once, at its first chosen holder, so the final loop
            // visits only the files this choice reached.
            if (holders[size_t(file.file)]++ == 0) touched.push_back(file.file);
            inside[size_t(file.file)] += file.linksInside;
        }
    }
    for (const int file : touched) {
        const SharedFile& shared = sharedFiles_[size_t(file)];
        // A file held by n chosen places is counted n times by their sizes, so n - 1 copies are
        // extra. Example: a file of 100 bytes with linkCount 3, one link in A and two in B.
        // Choosing A and B gives countedAgain 100 and inside 3, so nothing is held outside.
        // Choosing A alone gives countedAgain 0 and inside 1 < 3, so heldOutside gains 100.
        const qint64 again = qint64(holders[size_t(file)] - 1) * shared.bytes;
        correction.countedAgain = GroupConsolidation::addSizes(correction.countedAgain, again);
        if (inside[size_t(file)] < shared.linkCount) {
            correction.heldOutside = GroupConsolidation::addSizes(correction.heldOutside, shared.bytes);
        }
    }
    return correction;
}

std::vector<qint64> LinkOverlap::sharedBetween(const std::vector<std::vector<int>>& parts) const
{
    std::vector<qint64> shared(parts.size(), 0);
    if (sharedFiles_.empty()) return shared;
    // Per file: the last part seen holding it, and how many parts do.
    std::vector<int> lastPart(sharedFiles_.size(), -1);
    std::vector<quint32> partsHolding(sharedFiles_.size(), 0);
    const auto eachFile = [&](int part, auto visit) {
        for (const int place : parts[size_t(part)]) {
            if (!matters(place)) continue;
            for (const Shared& file : shared_[size_t(place)]) {
                // Skips a file already seen in this part, so a file held by several places of one
                // part is visited once for that part. This works because each part's places are
                // walked before the next part.
                if (lastPart[size_t(file.file)] == part) continue;
                lastPart[size_t(file.file)] = part;
                visit(file.file);
            }
        }
    };
    for (int part = 0; part < int(parts.size()); ++part) {
        eachFile(part, [&](int file) { ++partsHolding[size_t(file)]; });
    }
    // The second pass counts parts from 0 again. Without clearing lastPart, a file last seen in
    // part p would be skipped when part p comes round.
    std::fill(lastPart.begin(), lastPart.end(), -1);
    for (int part = 0; part < int(parts.size()); ++part) {
        eachFile(part, [&](int file) {
            // A file held by places of one part only adds nothing. Example: a 50-byte file held in
            // parts 0 and 2 adds 50 to each of those parts.
            if (partsHolding[size_t(file)] < 2) return;
            shared[size_t(part)] = GroupConsolidation::addSizes(shared[size_t(part)], sharedFiles_[size_t(file)].bytes);
        });
    }
    return shared;
}

}  // namespace vessa
