/*
 * Turns a fixed table of cleanup rows into probes and, for each probe, finds and measures what
 * lies at its home-relative paths. catalog() reads rows() and splits each row into GroupMetadata
 * and a Rule. run() and expectMeasurements() both go through candidates(), so the folders
 * announced to the shared walks are the ones later measured. candidates() maps each relative path
 * to real folders and takes either the folder itself or its listed children. It then drops
 * excluded extensions and entries younger than the rule's age, and builds one sizing input per
 * survivor, which run() sizes in parallel before attaching the count of skipped names.
 */
#include "probes/FixedPathProbe.h"

#include "model/Paths.h"
#include "platform/FolderListing.h"
#include "probes/InstallerProbe.h"
#include "probes/ParallelSizing.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace vessa {

namespace {

// Used to turn statx seconds and day counts into nanoseconds, so all age arithmetic is done in one
// unit.
constexpr qint64 nanosecondsPerSecond = 1'000'000'000;
constexpr qint64 secondsPerDay = 86'400;

// One table row; any field left out takes the default here, so a plain cache row needs only its id
// and rule.
struct Row {
    const char* id;
    FixedPathProbe::Rule rule;
    const char* icon = "shippingbox";
    CleanupSection section = CleanupSection::caches();
    Safety baselineSafety = Safety::seguro;
    RelevancePolicy relevancePolicy = RelevancePolicy::standard;
};

// Built afresh on each call; catalog() moves the rules out of the returned rows, so rows are never
// shared between probes.
std::vector<Row> rows()
{
    // 50 × 1024 × 1024; only downloads.stale uses it, so smaller stale downloads are not offered.
    constexpr qint64 fiftyMebibytes = 52'428'800;
    // Installers are the installer probe's; the download rows leave them to it.
    const QSet<QString>& installers = InstallerProbe::installerExtensions();
    // Built once here and reused by the rows outside the caches section.
    const CleanupSection development = CleanupSection::development();
    const CleanupSection downloads = CleanupSection::downloads();
    const CleanupSection system = CleanupSection::system();
    return {
        {.id = "cache.npm", .rule = {.relativePaths = {".npm/_cacache"}}},
        {.id = "cache.pnpm", .rule = {.relativePaths = {"Library/pnpm/store", ".pnpm-store"}}},
        {.id = "cache.yarn", .rule = {.relativePaths = {"Library/Caches/Yarn"}}},
        {.id = "cache.cargo", .rule = {.relativePaths = {".cargo/registry", ".cargo/git"}, .expandChildren = true}},
        {.id = "cache.go",
         .rule = {.relativePaths = {"Library/Caches/go-build", "go/pkg/mod"}},
         .baselineSafety = Safety::revisar},
        {.id = "cache.gradle", .rule = {.relativePaths = {".gradle/caches"}}},
        {.id = "cache.pip", .rule = {.relativePaths = {"Library/Caches/pip"}}},
        {.id = "cache.poetry", .rule = {.relativePaths = {".cache/pypoetry", "Library/Caches/pypoetry"}}},
        {.id = "cache.uv", .rule = {.relativePaths = {".cache/uv", ".local/share/uv/cache"}}},
        {.id = "cache.bun", .rule = {.relativePaths = {".bun/install/cache"}}},
        {.id = "cache.nuget", .rule = {.relativePaths = {".nuget/packages"}, .expandChildren = true}},
        {.id = "cache.rbenv", .rule = {.relativePaths = {".rbenv/src"}}, .baselineSafety = Safety::revisar},
        {.id = "cache.cocoapods", .rule = {.relativePaths = {"Library/Caches/CocoaPods"}}},
        {.id = "xcode.derivedData",
         .rule = {.relativePaths = {"Library/Developer/Xcode/DerivedData"}, .expandChildren = true},
         .icon = "hammer",
         .section = development,
         .relevancePolicy = RelevancePolicy::alwaysRelevant},
        {.id = "xcode.archives",
         .rule = {.relativePaths = {"Library/Developer/Xcode/Archives"}, .expandChildren = true},
         .icon = "archivebox",
         .section = development,
         .baselineSafety = Safety::revisar},
        {.id = "xcode.deviceSupport",
         .rule = {.relativePaths = {"Library/Developer/Xcode/iOS DeviceSupport"}, .expandChildren = true},
         .icon = "iphone",
         .section = development,
         .baselineSafety = Safety::revisar},
        {.id = "downloads.stale",
         .rule = {.relativePaths = {"Downloads"},
                  .expandChildren = true,
                  .minBytes = fiftyMebibytes,
                  .olderThanDays = 90,
                  .preferDiskUsage = false,
                  .excludedExtensions = installers},
         .icon = "arrow.down.circle",
         .section = downloads,
         .baselineSafety = Safety::revisar},
        {.id = "downloads.unopened",
         .rule = {.relativePaths = {"Downloads"},
                  .expandChildren = true,
                  .olderThanDays = 90,
                  .ageMetric = AgeMetric::lastAccess,
                  .preferDiskUsage = false,
                  .excludedExtensions = installers},
         .icon = "arrow.down.circle",
         .section = downloads,
         .baselineSafety = Safety::revisar},
        {.id = "logs.stale",
         .rule =
             {.relativePaths = {"Library/Logs"}, .expandChildren = true, .olderThanDays = 30, .preferDiskUsage = false},
         .icon = "doc.text",
         .section = system},
        {.id = "trash",
         .rule = {.relativePaths = {".Trash"}, .expandChildren = true, .preferDiskUsage = false},
         .icon = "trash",
         .section = system,
         .baselineSafety = Safety::revisar},
    };
}

// The entry's own date in nanoseconds since the epoch (a link's own, never its target's);
// nothing when it cannot be read.
std::optional<qint64> entryDate(const QString& path, AgeMetric metric)
{
    // Modification time is always requested, so a lastAccess rule can fall back to it when the
    // file system does not report the access time.
    const unsigned int wanted = STATX_MTIME | (metric == AgeMetric::lastAccess ? STATX_ATIME : 0U);
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, wanted, &info) != 0)
        return std::nullopt;
    auto nanoseconds = [](const struct statx_timestamp& t) {
        // Whole seconds scaled plus the fraction: tv_sec 2 and tv_nsec 5 give 2,000,000,005.
        return static_cast<qint64>(t.tv_sec) * nanosecondsPerSecond + t.tv_nsec;
    };
    // stx_mask says which requested fields were actually filled; an unfilled field is never read.
    if (metric == AgeMetric::lastAccess && (info.stx_mask & STATX_ATIME)) return nanoseconds(info.stx_atime);
    if (info.stx_mask & STATX_MTIME) return nanoseconds(info.stx_mtime);
    return std::nullopt;
}

// Whether the location itself is a folder; a place whose kind cannot be read counts as one.
bool locationIsDirectory(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return true;
    // lstat does not follow links, so a link to a folder counts as not a folder here.
    return S_ISDIR(info.st_mode);
}

}  // namespace

FixedPathProbe::FixedPathProbe(GroupMetadata metadata, Rule rule)
    : metadata_(std::move(metadata)), rule_(std::move(rule))
{
}

std::vector<FixedPathProbe> FixedPathProbe::catalog()
{
    std::vector<FixedPathProbe> probes;
    // The temporary from rows() lives until the loop ends, and each row's rule is moved out since
    // the rows are not used again.
    for (Row& row : rows()) {
        GroupMetadata metadata;
        metadata.id = QString::fromLatin1(row.id);
        metadata.icon = QString::fromLatin1(row.icon);
        metadata.section = row.section;
        // Ids beginning with "cache" get the "cache" provider and the rest "fixed": "cache.npm"
        // gives cache, while "xcode.archives" and "trash" give fixed. candidates() reads this to
        // choose its key form.
        metadata.providerID = CleanupProviderID{
            metadata.id.startsWith(QLatin1String("cache")) ? QStringLiteral("cache") : QStringLiteral("fixed")};
        metadata.relevancePolicy = row.relevancePolicy;
        metadata.baselineSafety = row.baselineSafety;
        probes.emplace_back(std::move(metadata), std::move(row.rule));
    }
    return probes;
}

ProbeResult FixedPathProbe::run(const ProbeContext& context) const
{
    SkippedNames skipped;
    std::vector<ParallelSizeInput> found = candidates(context, skipped);
    // Skipped names are counted while listing, before sizing, and reported alongside the measured
    // items.
    return withSkippedNames(makeResult(metadata_, sizeInParallel(found, context), {}), skipped);
}

void FixedPathProbe::expectMeasurements(const ProbeContext& context) const
{
    // Without shared walks there is nothing to announce, so no folder is listed at all.
    if (!context.walks) return;
    SkippedNames skipped;
    // The skipped counts are thrown away here; only run() reports them.
    expectToMeasure(candidates(context, skipped), context);
}

std::vector<ParallelSizeInput> FixedPathProbe::candidates(const ProbeContext& context, SkippedNames& skipped) const
{
    // Cache rows key candidates by entry name, so entries of one name under different cache paths
    // share a key; other rows key by full path.
    const bool bundleKeys = metadata_.providerID.rawValue == QLatin1String("cache");
    // QDateTime gives milliseconds; multiplying by 1,000,000 matches the nanoseconds returned by
    // entryDate().
    const qint64 nowNanoseconds = context.now.toMSecsSinceEpoch() * 1'000'000;
    std::vector<ParallelSizeInput> candidates;
    for (const QString& location : locationsOf(context).folders(rule_.relativePaths)) {
        // A relative path with no folder on this machine contributes nothing and is not an error.
        if (!FolderListing::exists(location)) continue;

        struct Entry {
            QString path;
            QString name;
            bool isDirectory;
        };
        std::vector<Entry> entries;
        if (rule_.expandChildren) {
            // A folder that cannot be listed (or is itself a link) gives nothing, quietly.
            const auto listed = listFolder(location, false, skipped);
            if (!listed) continue;
            for (const FolderEntry& entry : *listed) {
                // An entry of kind other is handled as a folder, so it is sized as one and
                // announced to the walks.
                const bool isDirectory = entry.isDirectory() || entry.kind == FolderEntry::Kind::other;
                entries.push_back({location + QLatin1Char('/') + entry.name, entry.name, isDirectory});
            }
        } else {
            // Without expansion the place itself is the single candidate, named by its last path
            // component.
            entries.push_back({location, Paths::lastComponent(location), locationIsDirectory(location)});
        }

        for (const Entry& entry : entries) {
            // Leaves only this location's entries; later locations are still listed, but their
            // loops stop at the first entry.
            if (context.stop.stop_requested()) break;
            if (rule_.expandChildren) {
                // Excluded extensions apply only to expanded children; a name with no extension is
                // never excluded.
                const QString extension = nameExtension(entry.name);
                if (!extension.isEmpty() && rule_.excludedExtensions.contains(extension)) continue;
            }
            if (rule_.olderThanDays) {
                // An entry whose date cannot be read is kept: it is not known to be young.
                if (const auto date = entryDate(entry.path, rule_.ageMetric)) {
                    // A date in the future gives a negative age, which is below any threshold, so
                    // such an entry is left out.
                    const qint64 age = nowNanoseconds - *date;
                    // For 90 days the bound is 90 × 86,400 × 1,000,000,000 = 7,776,000,000,000,000
                    // ns, well within qint64; an entry aged exactly that much is kept.
                    if (age < *rule_.olderThanDays * secondsPerDay * nanosecondsPerSecond) continue;
                }
            }
            ParallelSizeInput candidate;
            candidate.url = entry.path;
            candidate.isDirectory = entry.isDirectory;
            // With bundleKeys, a cargo child named "index" gets "bundle:index"; otherwise
            // /h/Downloads/a.zip gets "url:/h/Downloads/a.zip".
            candidate.enrichmentKey = EnrichmentKey{bundleKeys ? QStringLiteral("bundle:") + entry.name
                                                               : QStringLiteral("url:") + entry.path};
            candidate.preferDiskUsage = rule_.preferDiskUsage;
            // Link-aware sizing is off, so preferDiskUsage decides how each candidate is measured.
            candidate.useLinkAwareSize = false;
            // Passed on so sizeInParallel drops items under the rule's minimum; zero leaves only
            // its 1-byte floor.
            candidate.minBytes = rule_.minBytes;
            candidates.push_back(std::move(candidate));
        }
    }
    return candidates;
}

}  // namespace vessa
