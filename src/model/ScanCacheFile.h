#pragma once

#include "model/CleanupGroup.h"
#include "model/Safety.h"
#include "platform/LinkedFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <map>
#include <optional>
#include <vector>

namespace vessa {

struct ScanCacheFile;

// Modification dates of the paths a probe depends on.
struct ProbeFingerprint {
    std::map<QString, QDateTime> pathMtimes;

    friend bool operator==(const ProbeFingerprint&, const ProbeFingerprint&) = default;
};

// The last scan as the cleanup list restores it.
struct ScanCacheSnapshot {
    QDateTime scanDate;
    qint64 foundTotalBytes = 0;
    std::vector<CleanupGroup> groups;
    std::optional<QDateTime> lastCleanupDate;
    std::optional<qint64> lastCleanupFreedBytes;
    std::map<QString, ProbeFingerprint> probeFingerprints;  // by probe id

    friend bool operator==(const ScanCacheSnapshot&, const ScanCacheSnapshot&) = default;

    // Nothing for a file of another schema version or localization.
    static std::optional<ScanCacheSnapshot> fromCacheFile(const ScanCacheFile& file);
    // The same, emptying the record's groups as they are converted.
    static std::optional<ScanCacheSnapshot> fromCacheFile(ScanCacheFile&& file);
};

// The record stored in scan-cache.json.
struct ScanCacheFile {
    struct CachedScannableItem {
        QString path;
        qint64 size = 0;
        bool isDirectory = false;
        QString enrichmentKey;
        // The item's files with more than one link, as the walk that measured it met them: the
        // figures over several items count each such file once. Left out of the file when empty.
        LinkedFiles linkedFiles;

        friend bool operator==(const CachedScannableItem&, const CachedScannableItem&) = default;
    };

    // The section's title is not stored: a restored section carries its id as its title.
    struct CachedCleanupGroup {
        QString id;
        QString title;
        QString icon;
        QString sectionID;
        qint64 sectionSortIndex = 0;
        QString providerID;
        QString relevancePolicy;  // "standard" or "alwaysRelevant"
        QString subtitle;
        Safety baselineSafety = Safety::seguro;
        QString baselineReason;
        std::vector<CachedScannableItem> items;

        friend bool operator==(const CachedCleanupGroup&, const CachedCleanupGroup&) = default;
    };

    struct CachedProbeFingerprint {
        std::map<QString, QDateTime> pathMtimes;

        friend bool operator==(const CachedProbeFingerprint&, const CachedProbeFingerprint&) = default;
    };

    static constexpr qint64 currentSchemaVersion = 1;

    qint64 schemaVersion = currentSchemaVersion;
    QString localeIdentifier;
    QDateTime scanDate;
    qint64 foundTotalBytes = 0;
    std::vector<CachedCleanupGroup> groups;
    std::optional<QDateTime> lastCleanupDate;
    std::optional<qint64> lastCleanupFreedBytes;
    std::optional<std::map<QString, CachedProbeFingerprint>> probeFingerprints;

    friend bool operator==(const ScanCacheFile&, const ScanCacheFile&) = default;

    // Stamped with the localization current now. An item whose path or key cannot be stored
    // as UTF-8 text (a file name that was not valid UTF-8) is left out, and so is what the
    // reader would refuse: an item whose path is past the system's limit, a group with a text
    // past a few KiB (see FileJson), a linked file of negative size.
    static ScanCacheFile fromSnapshot(const ScanCacheSnapshot& snapshot);

    // Compact JSON, keys in declaration order, dates as whole-second ISO 8601 UTC text, an
    // item's linked files as [device, inode, bytes, linkCount, linksInside] each.
    // Nothing when a date cannot be written.
    std::optional<QByteArray> encoded() const;

    // Strict reading: malformed JSON, a missing required key, a wrong type, an unknown safety
    // word, a malformed date, an item path that is empty or not absolute, a text past its
    // length (FileJson), or a linked file that is not five whole numbers in range (found out
    // at its sixth, so a damaged one costs nothing to refuse) fails, and error then says why.
    // Unknown keys are ignored; a file without linked files reads as before they were kept.
    static std::optional<ScanCacheFile> decode(const QByteArray& bytes, QString* error = nullptr);
};

// ISO 8601 internet date-times as scan-cache.json holds them: "2026-01-31T09:05:00Z".
namespace InternetDateTime {
// Nothing for an invalid date or one outside the years 0000-9999.
std::optional<QString> format(const QDateTime& date);
// Exactly year-month-dayThour:minute:secondZ; nothing for anything else.
std::optional<QDateTime> parse(const QString& text);
}  // namespace InternetDateTime

}  // namespace vessa
