#include "probes/FixedPathProbe.h"

#include "model/Paths.h"
#include "platform/FolderListing.h"
#include "probes/ParallelSizing.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace vessa {

namespace {

constexpr qint64 nanosecondsPerSecond = 1'000'000'000;
constexpr qint64 secondsPerDay = 86'400;

struct Row {
    const char* id;
    QStringList relativePaths;
    bool expandChildren;
    qint64 minBytes;
    std::optional<qint64> olderThanDays;
    AgeMetric ageMetric;
    bool preferDiskUsage;
    bool excludesInstallers;
    const char* icon;
    CleanupSection section;
    RelevancePolicy relevancePolicy;
    Safety baselineSafety;
};

std::vector<Row> rows()
{
    using enum AgeMetric;
    const CleanupSection caches = CleanupSection::caches();
    const CleanupSection development = CleanupSection::development();
    const CleanupSection downloads = CleanupSection::downloads();
    const CleanupSection system = CleanupSection::system();
    const auto standard = RelevancePolicy::standard;
    const auto seguro = Safety::seguro;
    const auto revisar = Safety::revisar;
    const char* box = "shippingbox";
    return {
        {"cache.npm", {".npm/_cacache"}, false, 0, {}, modification, true, false, box, caches, standard, seguro},
        {"cache.pnpm",
         {"Library/pnpm/store", ".pnpm-store"},
         false,
         0,
         {},
         modification,
         true,
         false,
         box,
         caches,
         standard,
         seguro},
        {"cache.yarn", {"Library/Caches/Yarn"}, false, 0, {}, modification, true, false, box, caches, standard, seguro},
        {"cache.cargo",
         {".cargo/registry", ".cargo/git"},
         true,
         0,
         {},
         modification,
         true,
         false,
         box,
         caches,
         standard,
         seguro},
        {"cache.go",
         {"Library/Caches/go-build", "go/pkg/mod"},
         false,
         0,
         {},
         modification,
         true,
         false,
         box,
         caches,
         standard,
         revisar},
        {"cache.gradle", {".gradle/caches"}, false, 0, {}, modification, true, false, box, caches, standard, seguro},
        {"cache.pip", {"Library/Caches/pip"}, false, 0, {}, modification, true, false, box, caches, standard, seguro},
        {"cache.poetry",
         {".cache/pypoetry", "Library/Caches/pypoetry"},
         false,
         0,
         {},
         modification,
         true,
         false,
         box,
         caches,
         standard,
         seguro},
        {"cache.uv",
         {".cache/uv", ".local/share/uv/cache"},
         false,
         0,
         {},
         modification,
         true,
         false,
         box,
         caches,
         standard,
         seguro},
        {"cache.bun", {".bun/install/cache"}, false, 0, {}, modification, true, false, box, caches, standard, seguro},
        {"cache.nuget", {".nuget/packages"}, true, 0, {}, modification, true, false, box, caches, standard, seguro},
        {"cache.rbenv", {".rbenv/src"}, false, 0, {}, modification, true, false, box, caches, standard, revisar},
        {"cache.cocoapods",
         {"Library/Caches/CocoaPods"},
         false,
         0,
         {},
         modification,
         true,
         false,
         box,
         caches,
         standard,
         seguro},
        {"xcode.derivedData",
         {"Library/Developer/Xcode/DerivedData"},
         true,
         0,
         {},
         modification,
         true,
         false,
         "hammer",
         development,
         RelevancePolicy::alwaysRelevant,
         seguro},
        {"xcode.archives",
         {"Library/Developer/Xcode/Archives"},
         true,
         0,
         {},
         modification,
         true,
         false,
         "archivebox",
         development,
         standard,
         revisar},
        {"xcode.deviceSupport",
         {"Library/Developer/Xcode/iOS DeviceSupport"},
         true,
         0,
         {},
         modification,
         true,
         false,
         "iphone",
         development,
         standard,
         revisar},
        {"downloads.stale",
         {"Downloads"},
         true,
         52'428'800,
         90,
         modification,
         false,
         true,
         "arrow.down.circle",
         downloads,
         standard,
         revisar},
        {"downloads.unopened",
         {"Downloads"},
         true,
         0,
         90,
         lastAccess,
         false,
         true,
         "arrow.down.circle",
         downloads,
         standard,
         revisar},
        {"logs.stale", {"Library/Logs"}, true, 0, 30, modification, false, false, "doc.text", system, standard, seguro},
        {"trash", {".Trash"}, true, 0, {}, modification, false, false, "trash", system, standard, revisar},
    };
}

// "Archive.DMG" → "dmg"; "" for names without one ("README", "notes.").
QString pathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1).toLower();
}

// The entry's own date in nanoseconds since the epoch (a link's own, never its target's);
// nothing when it cannot be read.
std::optional<qint64> entryDate(const QString& path, AgeMetric metric)
{
    const unsigned int wanted = STATX_MTIME | (metric == AgeMetric::lastAccess ? STATX_ATIME : 0U);
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, wanted, &info) != 0)
        return std::nullopt;
    auto nanoseconds = [](const struct statx_timestamp& t) {
        return static_cast<qint64>(t.tv_sec) * nanosecondsPerSecond + t.tv_nsec;
    };
    if (metric == AgeMetric::lastAccess && (info.stx_mask & STATX_ATIME)) return nanoseconds(info.stx_atime);
    if (info.stx_mask & STATX_MTIME) return nanoseconds(info.stx_mtime);
    return std::nullopt;
}

// Whether the location itself is a folder; a place whose kind cannot be read counts as one.
bool locationIsDirectory(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return true;
    return S_ISDIR(info.st_mode);
}

}  // namespace

FixedPathProbe::FixedPathProbe(GroupMetadata metadata, QStringList relativePaths, bool expandChildren, qint64 minBytes,
                               std::optional<qint64> olderThanDays, bool preferDiskUsage,
                               QSet<QString> excludedExtensions, AgeMetric ageMetric)
    : metadata_(std::move(metadata)),
      relativePaths_(std::move(relativePaths)),
      expandChildren_(expandChildren),
      minBytes_(minBytes),
      olderThanDays_(olderThanDays),
      preferDiskUsage_(preferDiskUsage),
      excludedExtensions_(std::move(excludedExtensions)),
      ageMetric_(ageMetric)
{
}

std::vector<FixedPathProbe> FixedPathProbe::catalog()
{
    const QSet<QString> installers = {QStringLiteral("dmg"), QStringLiteral("pkg"), QStringLiteral("xip")};
    std::vector<FixedPathProbe> probes;
    for (const Row& row : rows()) {
        GroupMetadata metadata;
        metadata.id = QString::fromLatin1(row.id);
        metadata.icon = QString::fromLatin1(row.icon);
        metadata.section = row.section;
        metadata.providerID = CleanupProviderID{
            metadata.id.startsWith(QLatin1String("cache")) ? QStringLiteral("cache") : QStringLiteral("fixed")};
        metadata.relevancePolicy = row.relevancePolicy;
        metadata.baselineSafety = row.baselineSafety;
        probes.emplace_back(std::move(metadata), row.relativePaths, row.expandChildren, row.minBytes, row.olderThanDays,
                            row.preferDiskUsage, row.excludesInstallers ? installers : QSet<QString>{}, row.ageMetric);
    }
    return probes;
}

ProbeResult FixedPathProbe::run(const ProbeContext& context) const
{
    const bool bundleKeys = metadata_.providerID.rawValue == QLatin1String("cache");
    const qint64 nowNanoseconds = context.now.toMSecsSinceEpoch() * 1'000'000;
    std::vector<ParallelSizeInput> candidates;

    for (const QString& relative : relativePaths_) {
        const QString location = context.home + QLatin1Char('/') + relative;
        if (!FolderListing::exists(location)) continue;

        struct Entry {
            QString path;
            QString name;
            bool isDirectory;
        };
        std::vector<Entry> entries;
        if (expandChildren_) {
            // A folder that cannot be listed (or is itself a link) gives nothing, quietly.
            const auto listed = FolderListing::list(location, false);
            if (!listed) continue;
            for (const FolderEntry& entry : *listed) {
                const bool isDirectory = entry.isDirectory() || entry.kind == FolderEntry::Kind::other;
                entries.push_back({location + QLatin1Char('/') + entry.name, entry.name, isDirectory});
            }
        } else {
            entries.push_back({location, Paths::lastComponent(location), locationIsDirectory(location)});
        }

        for (const Entry& entry : entries) {
            if (context.stop.stop_requested()) break;
            if (expandChildren_) {
                const QString extension = pathExtension(entry.name);
                if (!extension.isEmpty() && excludedExtensions_.contains(extension)) continue;
            }
            if (olderThanDays_) {
                // An entry whose date cannot be read is kept: it is not known to be young.
                if (const auto date = entryDate(entry.path, ageMetric_)) {
                    const qint64 age = nowNanoseconds - *date;
                    if (age < *olderThanDays_ * secondsPerDay * nanosecondsPerSecond) continue;
                }
            }
            ParallelSizeInput candidate;
            candidate.url = entry.path;
            candidate.isDirectory = entry.isDirectory;
            candidate.enrichmentKey = EnrichmentKey{bundleKeys ? QStringLiteral("bundle:") + entry.name
                                                               : QStringLiteral("url:") + entry.path};
            candidate.preferDiskUsage = preferDiskUsage_;
            candidate.useLinkAwareSize = false;
            candidate.minBytes = minBytes_;
            candidates.push_back(std::move(candidate));
        }
    }
    return makeResult(metadata_, sizeInParallel(candidates, context), {});
}

}  // namespace vessa
