/*
 * Builders of small cleanup values for the view-model tests: item makes a directory entry at a
 * path, withLinks adds its hard-linked file records, group gathers items under a section with a
 * baseline safety, and enrichment makes a stored enrichment. Items are made first and passed by
 * value into withLinks and group, which hand back the changed value.
 */
#pragma once

// Small cleanup lists for the view-model tests.

#include "model/CleanupGroup.h"
#include "model/Enrichment.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <ostream>
#include <vector>

// Readable failure messages for texts and paths.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace vessa::test {

// An item at path, keyed "url:" + path unless told otherwise.
inline ScannableItem item(const QString& path, qint64 size, QString key = {})
{
    ScannableItem made;
    made.id = path;
    made.url = path;
    // The name is the last segment: for "a/b/cache" it is "cache", and a path ending in a slash
    // gives an empty name.
    made.name = path.section(QLatin1Char('/'), -1);
    made.size = size;
    made.isDirectory = true;
    // An empty key falls back to "url:" plus the path, so two items at one path share a key unless
    // one is given.
    made.enrichmentKey = EnrichmentKey{key.isEmpty() ? QStringLiteral("url:") + path : key};
    return made;
}

// made holding hard-linked files, each {inode, bytes, links, links inside the item}, on one device.
inline ScannableItem withLinks(ScannableItem made, const std::vector<std::array<qint64, 4>>& files)
{
    std::vector<LinkedFile> linked;
    for (const auto& [inode, bytes, links, inside] : files) {
        // Every file gets device 1, so the inode alone tells the files apart.
        linked.push_back({1, quint64(inode), bytes, quint32(links), quint32(inside)});
    }
    made.linkedFiles = LinkedFiles(std::move(linked));
    return made;
}

inline CleanupGroup group(const QString& id, const CleanupSection& section, std::vector<ScannableItem> items,
                          Safety baseline = Safety::seguro, const QString& reason = QStringLiteral("baseline"))
{
    CleanupGroup made;
    made.id = id;
    made.title = id;
    made.icon = QStringLiteral("folder");
    made.section = section;
    made.providerID = CleanupProviderID{QStringLiteral("test")};
    made.items = std::move(items);
    made.baselineSafety = baseline;
    made.baselineReason = reason;
    return made;
}

inline Enrichment enrichment(Safety safety, const QString& name = QStringLiteral("Named"),
                             EnrichmentSource source = EnrichmentSource::model,
                             const QString& reason = QStringLiteral("stored"))
{
    Enrichment made;
    made.friendlyName = name;
    made.safety = safety;
    made.reason = reason;
    made.source = source;
    // A fixed time keeps every stored enrichment the same from run to run.
    made.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return made;
}

}  // namespace vessa::test
