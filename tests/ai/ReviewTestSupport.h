/*
 * Builders for the review tests: group metadata, a lookup limited to fixed ids, pending items, and
 * the promote and reclassify patches the heuristics should produce. Expected patches go through
 * ReviewPatch::reviewedItem, so they carry the URL-derived name and key rather than the probe name
 * that pending sets. The PrintTo overloads let GoogleTest show patches and pending items readably
 * when a comparison fails.
 */
#pragma once

#include "ai/CleanupReviewService.h"

#include <QString>

#include <ostream>
#include <set>

// Small builders shared by the review tests.
namespace vessa::test::review {

using PendingReviewItem = CleanupReviewService::PendingReviewItem;

// Recognisable metadata for a group id.
inline GroupMetadata metadata(const QString& id)
{
    // Only the icon varies with the id, so different ids give distinguishable metadata. lookupOf
    // and the patch builders share this function, which lets their results compare equal.
    return GroupMetadata{id,
                         QStringLiteral("icon.") + id,
                         CleanupSection::caches(),
                         CleanupProviderID{QStringLiteral("fixed")},
                         RelevancePolicy::standard,
                         QString(),
                         Safety::seguro};
}

// A table that knows exactly these ids.
inline GroupMetadataLookup lookupOf(std::set<QString> ids)
{
    // The set is moved into the closure, so the lookup owns its ids. Any id outside it gives
    // nullopt, which is how a test makes a category unavailable.
    return [ids = std::move(ids)](const QString& id) -> std::optional<GroupMetadata> {
        if (!ids.contains(id)) return std::nullopt;
        return metadata(id);
    };
}

inline PendingReviewItem pending(const QString& id, const QString& path,
                                 std::optional<QString> currentGroupID = std::nullopt, qint64 size = 1000)
{
    // url and path are both the given path and isDirectory is true. The name is "Probe name " plus
    // the id, unlike the name reviewedItem derives from the url.
    return PendingReviewItem{id, path, size, QStringLiteral("Probe name ") + id, true, path, std::move(currentGroupID)};
}

inline ReviewPatch promoted(const QString& path, qint64 size, const QString& target)
{
    // isDirectory is passed as true to match the default in pending.
    return ReviewPatch::promote(ReviewPatch::reviewedItem(path, size, true), metadata(target));
}

inline ReviewPatch reclassified(const QString& path, qint64 size, const QString& from, const QString& target)
{
    return ReviewPatch::reclassify(ReviewPatch::reviewedItem(path, size, true), from, metadata(target));
}

}  // namespace vessa::test::review

namespace vessa {

// Readable failures: the kind, the item's url, name, key, size and kind, and the groups.
inline void PrintTo(const ReviewPatch& patch, std::ostream* out)
{
    const auto item = [out](const ScannableItem& i) {
        *out << i.url.toStdString() << " (" << i.name.toStdString() << ", " << i.enrichmentKey.rawValue.toStdString()
             << ", " << i.size << (i.isDirectory ? " dir" : " file") << (i.displayLabel ? ", labelled" : "") << ")";
    };
    if (const auto* d = std::get_if<ReviewPatch::Demote>(&patch.change)) {
        *out << "demote " << d->url.toStdString();
    } else if (const auto* p = std::get_if<ReviewPatch::Promote>(&patch.change)) {
        *out << "promote ";
        item(p->item);
        *out << " into " << p->target.id.toStdString();
    } else if (const auto* r = std::get_if<ReviewPatch::Reclassify>(&patch.change)) {
        *out << "reclassify ";
        item(r->item);
        *out << " from " << r->fromGroupID.toStdString() << " to " << r->to.id.toStdString();
    }
}

// Both overloads sit in namespace vessa, the types' namespace, so GoogleTest finds them by
// argument-dependent lookup. An item with no current group prints as none.
inline void PrintTo(const CleanupReviewService::PendingReviewItem& item, std::ostream* out)
{
    *out << item.id.toStdString() << " " << item.url.toStdString() << " (" << item.name.toStdString() << ", "
         << item.path.toStdString() << ", " << item.size << (item.isDirectory ? " dir" : " file") << ", group "
         << (item.currentGroupID ? item.currentGroupID->toStdString() : "none") << ")";
}

}  // namespace vessa
