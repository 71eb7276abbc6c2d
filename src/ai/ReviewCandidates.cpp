/*
 * Turns folder-discovery scan groups into review candidates and builds the patches a review
 * returns. For each candidate, the modification time is read with lstat. The three patch kinds
 * demote, promote and reclassify share one variant. Patched items are rebuilt from the URL, keyed
 * "url:" plus the URL with its trailing slashes removed.
 */
#include "ai/ReviewCandidates.h"

#include <QFile>
#include <QTimeZone>

#include <sys/stat.h>

namespace vessa {
namespace {

std::optional<QDateTime> readModificationDate(const FileUrl& url)
{
    struct stat status {};
    // lstat describes a symbolic link itself, not its target. Any failure, such as a vanished
    // file, yields no date.
    if (::lstat(QFile::encodeName(url).constData(), &status) != 0) return std::nullopt;
    // Nanoseconds are cut to whole milliseconds, so 2 s and 1,500,000 ns give 2001 ms, read as
    // UTC.
    const qint64 milliseconds =
        static_cast<qint64>(status.st_mtim.tv_sec) * 1000 + static_cast<qint64>(status.st_mtim.tv_nsec) / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc());
}

}  // namespace

std::vector<ScanReviewCandidate> ScanReviewCandidate::fromDiscoverGroup(const CleanupGroup& group)
{
    std::vector<ScanReviewCandidate> candidates;
    // The prefix "discover." is checked on the group id, not on the provider.
    if (!group.id.startsWith(QLatin1String("discover."))) return candidates;
    candidates.reserve(group.items.size());
    for (const ScannableItem& item : group.items) {
        candidates.push_back(
            ScanReviewCandidate{item.url, item.size, item.name, item.isDirectory, readModificationDate(item.url)});
    }
    return candidates;
}

ReviewPatch ReviewPatch::demote(FileUrl url)
{
    return ReviewPatch{Demote{std::move(url)}};
}

ReviewPatch ReviewPatch::promote(ScannableItem item, GroupMetadata target)
{
    return ReviewPatch{Promote{std::move(item), std::move(target)}};
}

ReviewPatch ReviewPatch::reclassify(ScannableItem item, QString fromGroupID, GroupMetadata to)
{
    return ReviewPatch{Reclassify{std::move(item), std::move(fromGroupID), std::move(to)}};
}

QString ReviewPatch::path(const FileUrl& url)
{
    QString path = url;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

ScannableItem ReviewPatch::reviewedItem(const FileUrl& url, qint64 size, bool isDirectory)
{
    // The key ignores the scanned item's own key, so a patched item always maps to the "url:"
    // entry for its path.
    return ScannableItem::atPath(url, size, isDirectory, EnrichmentKey{QStringLiteral("url:") + path(url)});
}

}  // namespace vessa
