#pragma once

#include "platform/LinkedFiles.h"

#include <QtGlobal>

#include <vector>

namespace vessa {

// How the hard-linked files of several listed places overlap, worked out once for a list so that
// any choice among its places is corrected with a walk over numbers. Each place's size counts
// its files once; a file reached from several places is counted by each of them, and a file
// with a link outside the places chosen frees nothing when they go.
class LinkOverlap {
public:
    LinkOverlap() = default;
    // places[i]: the linked files of place i; null or empty for a place without any.
    explicit LinkOverlap(const std::vector<const LinkedFiles*>& places);

    // Whether place holds a file that any choice has to look at.
    bool matters(int place) const { return place < int(matters_.size()) && matters_[size_t(place)]; }
    bool isEmpty() const { return !anyMatters_; }

    struct Correction {
        qint64 countedAgain = 0;  // bytes the chosen places' sizes count more than once
        qint64 heldOutside = 0;   // bytes (once each) of files that keep a link outside the chosen places
    };
    // Over the chosen places, none of them inside another; places that do not matter may be
    // left out of chosen.
    Correction over(const std::vector<int>& chosen) const;

    // Per part (a list of places, no place in two parts, none inside another): the bytes, each
    // file once, of the part's files that another part holds too.
    std::vector<qint64> sharedBetween(const std::vector<std::vector<int>>& parts) const;

private:
    struct Shared {
        int file = 0;  // index into sharedFiles_
        quint32 linksInside = 0;
    };
    struct SharedFile {
        qint64 bytes = 0;
        quint32 linkCount = 0;
    };
    std::vector<char> matters_;               // per place
    std::vector<qint64> ownOutside_;          // per place: its files held by no other place, linked outside it
    std::vector<std::vector<Shared>> shared_;  // per place: its files that other places hold too
    std::vector<SharedFile> sharedFiles_;
    bool anyMatters_ = false;
};

}  // namespace vessa
