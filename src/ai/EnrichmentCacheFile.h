#pragma once

#include "model/Enrichment.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

namespace vessa {

// The record of enrichment-cache.json.
struct EnrichmentCacheFile {
    static constexpr qint64 currentSchemaVersion = 2;

    struct Entry {
        QString key;  // the EnrichmentKey's raw value
        Enrichment enrichment;
    };

    qint64 schemaVersion = currentSchemaVersion;
    std::optional<QString> localeIdentifier;
    std::vector<Entry> entries;

    // Compact JSON, keys in declaration order; nothing when it cannot be encoded. An entry the
    // reader would refuse for its length is left out.
    std::optional<QByteArray> encoded() const;
    // Strict: malformed JSON, a missing required key, a wrong type, a bad enrichment or a text
    // past its length (a key past the longest path, a name or reason past a few KiB) in any
    // entry gives nothing. Version and localization are left to the caller.
    static std::optional<EnrichmentCacheFile> decode(const QByteArray& bytes);
    // The same, handing each entry to take as soon as it is read rather than keeping it: a
    // large file is then never held whole beside what is made of it. The entries it gives back
    // are empty; when it gives nothing, what take was handed is to be dropped.
    static std::optional<EnrichmentCacheFile> decode(const QByteArray& bytes, const std::function<void(Entry&&)>& take);
};

}  // namespace vessa
