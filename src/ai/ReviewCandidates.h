#pragma once

#include "model/CleanupGroup.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

namespace vessa {

// A loose item offered to the review: an item of a folder-discovery group, captured while the
// scan streams its results. Identified by its url.
struct ScanReviewCandidate {
    FileUrl url;
    qint64 size = 0;  // bytes on disk, as the probe measured them
    QString name;     // the probe's display name
    bool isDirectory = false;
    std::optional<QDateTime> modificationDate;  // absent when it could not be read

    friend bool operator==(const ScanReviewCandidate&, const ScanReviewCandidate&) = default;

    // One candidate per item, in item order, when the group's id begins with "discover.";
    // none otherwise. Reads each item's modification date (the item itself, not a link's target).
    static std::vector<ScanReviewCandidate> fromDiscoverGroup(const CleanupGroup& group);
};

// One change the review proposes for the cleanup list.
struct ReviewPatch {
    // Names an item by its URL; the review never produces it.
    struct Demote {
        FileUrl url;
        friend bool operator==(const Demote&, const Demote&) = default;
    };
    // Put the item into the target group.
    struct Promote {
        ScannableItem item;
        GroupMetadata target;
        friend bool operator==(const Promote&, const Promote&) = default;
    };
    // Move the item from the group fromGroupID to the target group.
    struct Reclassify {
        ScannableItem item;
        QString fromGroupID;
        GroupMetadata to;
        friend bool operator==(const Reclassify&, const Reclassify&) = default;
    };

    std::variant<Demote, Promote, Reclassify> change;

    friend bool operator==(const ReviewPatch&, const ReviewPatch&) = default;

    static ReviewPatch demote(FileUrl url);
    static ReviewPatch promote(ScannableItem item, GroupMetadata target);
    static ReviewPatch reclassify(ScannableItem item, QString fromGroupID, GroupMetadata to);

    // The item a patch carries: named by the URL's last component, keyed "url:" + path, with no
    // label, whatever name, key and label the scanned item had.
    static ScannableItem reviewedItem(const FileUrl& url, qint64 size, bool isDirectory);
    // The URL's path as the review matches and keys it: without trailing slashes.
    static QString path(const FileUrl& url);
};

}  // namespace vessa
