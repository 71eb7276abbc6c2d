#pragma once

#include "model/CleanupSection.h"
#include "model/NamedColor.h"
#include "model/Safety.h"
#include "platform/LinkedFiles.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace vessa {

// Absolute file-system path of an item; no percent-encoding.
using FileUrl = QString;

struct CleanupProviderID {
    QString rawValue;
    friend bool operator==(const CleanupProviderID&, const CleanupProviderID&) = default;
};

enum class RelevancePolicy { standard, alwaysRelevant };

// Names an item across scans and caches; its prefix tells how the item is deleted.
struct EnrichmentKey {
    QString rawValue;
    friend bool operator==(const EnrichmentKey&, const EnrichmentKey&) = default;
    friend bool operator<(const EnrichmentKey& a, const EnrichmentKey& b) { return a.rawValue < b.rawValue; }
};

struct ScannableItem {
    FileUrl id;  // equal to url: identity in lists and selections
    QString name;
    FileUrl url;
    qint64 size = 0;  // bytes on disk
    bool isDirectory = false;
    EnrichmentKey enrichmentKey;
    std::optional<QString> displayLabel;
    // Its files with more than one link, so that figures over several items count each once
    // and tell what deleting them frees; empty for most items.
    LinkedFiles linkedFiles;

    friend bool operator==(const ScannableItem&, const ScannableItem&) = default;

    // The item found at path: it is its own id and url, named after its last component.
    static ScannableItem atPath(const FileUrl& path, qint64 size, bool isDirectory, EnrichmentKey enrichmentKey,
                                std::optional<QString> displayLabel = std::nullopt);
};

struct GroupMetadata;

struct CleanupGroup {
    QString id;
    QString title;
    QString icon;
    CleanupSection section;
    CleanupProviderID providerID;
    RelevancePolicy relevancePolicy = RelevancePolicy::standard;
    QString subtitle;
    std::vector<ScannableItem> items;
    Safety baselineSafety = Safety::seguro;
    QString baselineReason;

    friend bool operator==(const CleanupGroup&, const CleanupGroup&) = default;

    // A copy with other items; the subtitle is kept, not recounted.
    CleanupGroup replacingItems(std::vector<ScannableItem> newItems) const;
};

struct GroupMetadata {
    QString id;
    QString icon;
    CleanupSection section;
    CleanupProviderID providerID;
    RelevancePolicy relevancePolicy = RelevancePolicy::standard;
    QString subtitle;
    Safety baselineSafety = Safety::seguro;

    friend bool operator==(const GroupMetadata&, const GroupMetadata&) = default;
};

enum class TriState { off, mixed, on };

struct StorageSegment {
    QString id;
    QString title;
    qint64 bytes = 0;  // its piece of the bar: the pieces of one bar add up to the bar's whole
    NamedColor color = NamedColor::VessaMuted;
    bool isInteractive = false;
    // The part's own figure, where it is not its piece of the bar: parts that hold the same files
    // each count them, while the bar gives them to one part. sharedBytes is how much of the
    // figure other parts count too.
    std::optional<qint64> partBytes = std::nullopt;
    qint64 sharedBytes = 0;

    // What the legend reads beside the part's name.
    qint64 figure() const { return partBytes.value_or(bytes); }

    friend bool operator==(const StorageSegment&, const StorageSegment&) = default;
};

}  // namespace vessa
