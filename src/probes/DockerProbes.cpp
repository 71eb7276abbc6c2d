/*
 * Finds Docker images, volumes and build cache through the Docker tool when one is located, and
 * from Docker's data folder under the home folder when it is not. ToolRunner sends every run
 * through the tooling's runner, or through its own system runner when the tooling has none. It
 * looks the tool up with "info" through the scan's memo, under a key built from the runner, the
 * locations and the time limit. prepare starts that lookup before any probe runs, and each run
 * then finds it done or under way. Sizes printed by the tool are decimal units, parsed in the C
 * locale.
 */
#include "probes/DockerProbes.h"

#include "model/LocalizedTitles.h"
#include "model/Paths.h"
#include "platform/FolderListing.h"
#include "probes/ParallelSizing.h"
#include "probes/ScanMemo.h"
#include "probes/SystemCommandRunner.h"

#include <QRegularExpression>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace vessa {

namespace {

// Fields are separated by two spaces because parseImageList splits on two spaces. The pieces are
// id, repository:tag and a size such as "1.2GB".
const QString imageListFormat = QStringLiteral("{{.ID}}  {{.Repository}}:{{.Tag}}  {{.Size}}");

// Strips only spaces and tabs. Any other whitespace left at an end makes parseDockerSize reject
// the number.
QString trimmedHorizontally(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto horizontal = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && horizontal(text.at(begin))) ++begin;
    while (end > begin && horizontal(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

QStringList nonEmptyLines(const QString& output)
{
    // Splits on '\n' only, so a '\r' stays on the line. Callers trim each line before use.
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Tool runs go straight to the system runner unless a test hands in its own.
class ToolRunner {
public:
    explicit ToolRunner(const DockerTooling& tooling) : tooling_(tooling) {}

    // The tooling's shared runner when one was handed in, otherwise this object's own system
    // runner.
    const CommandRunning& runner() const { return tooling_.runner ? *tooling_.runner : system_; }

    CommandResult run(const QString& tool, const QStringList& arguments, const ProbeContext& context) const
    {
        return runner().run(tool, arguments, tooling_.timeLimit, context.stop);
    }

    std::optional<QString> locate(const DockerBinaryProvider& provider, const ProbeContext& context) const
    {
        // A provider decides alone. It gets the context's runner when the context has one.
        if (provider) return provider(context.runner ? *context.runner : runner());
        // The tool and its daemon answer alike for every probe of one scan: one "info" each
        // costs a start of the tool per probe for nothing.
        if (!context.memo) return locateNow(context);
        // The answer is kept in the memo under locateKey, so probes of one scan that look the same
        // way reuse a single lookup.
        return context.memo->once(locateKey(), [&] { return locateNow(context); });
    }

    // Begins the scan's lookup ahead of the probes, which then find it done or under way.
    void locateAhead(const DockerBinaryProvider& provider, const ProbeContext& context) const
    {
        // With a provider, or without a memo, there is nothing to share, and each probe's locate
        // does its own lookup.
        if (provider || !context.memo) return;
        context.memo->ahead(locateKey(), [&] { return locateNow(context); });
    }

private:
    std::optional<QString> locateNow(const ProbeContext& context) const
    {
        // Uses locateTimeLimit rather than timeLimit, so a hanging "info" is cut off sooner.
        return DockerProbes::locateDockerBinary({QStringLiteral("info")}, runner(), tooling_.locations,
                                                tooling_.locateTimeLimit, context.stop);
    }

    // Probes share a located tool only when they would have looked for it the same way.
    QString locateKey() const
    {
        // A handed-in runner is told apart by its address. Every system-run probe shares "system",
        // giving for example "docker info|system|/usr/local/bin/docker\n…|30000".
        const QString through =
            tooling_.runner ? QString::number(reinterpret_cast<quintptr>(tooling_.runner.get())) : QStringLiteral("system");
        return QStringLiteral("docker info|%1|%2|%3")
            .arg(through, tooling_.locations.join(QLatin1Char('\n')))
            .arg(tooling_.locateTimeLimit.count());
    }

    // A reference: a ToolRunner must not outlive the tooling it was built from. The probes only
    // create it as a local.
    const DockerTooling& tooling_;
    SystemCommandRunner system_;
};

// Tool items are keyed by the given string, so later steps know how each one is deleted.
ScannableItem makeToolItem(const FileUrl& url, qint64 size, bool isDirectory, const QString& key,
                           std::optional<QString> label)
{
    return ScannableItem::atPath(url, size, isDirectory, EnrichmentKey{key}, std::move(label));
}

}  // namespace

namespace DockerProbes {

const QStringList& toolLocations()
{
    // The order matters: locateDockerBinary returns the first of these that answers.
    static const QStringList locations = {QStringLiteral("/usr/local/bin/docker"),
                                          QStringLiteral("/opt/homebrew/bin/docker"),
                                          QStringLiteral("/usr/bin/docker")};
    return locations;
}

std::optional<QString> locateDockerBinary(const QStringList& arguments, const CommandRunning& runner,
                                          const QStringList& locations, std::chrono::milliseconds timeLimit,
                                          std::stop_token stop)
{
    for (const QString& location : locations) {
        // Checked before each location, so a cancelled scan starts no further tool.
        if (stop.stop_requested()) return std::nullopt;
        // Only status 0 counts. A missing tool, a failing run or a silent daemon moves on to the
        // next location.
        if (runner.run(location, arguments, timeLimit, stop).status == 0) return location;
    }
    return std::nullopt;
}

std::optional<qint64> parseDockerSize(const QString& text)
{
    // Uppercased so that the tool's "kB" matches "KB".
    const QString upper = text.trimmed().toUpper();
    struct Unit {
        const char* suffix;
        double multiplier;
    };
    // "B" must come last: every suffix ends in B, and checking it first would leave "2.3G" as the
    // number and reject it. "2.3GB" skips TB, matches GB, leaves "2.3" and gives 2,300,000,000.
    static const Unit units[] = {{"TB", 1e12}, {"GB", 1e9}, {"MB", 1e6}, {"KB", 1e3}, {"B", 1.0}};
    for (const Unit& unit : units) {
        const QLatin1String suffix(unit.suffix);
        if (!upper.endsWith(suffix)) continue;
        const QString number = trimmedHorizontally(upper.left(upper.size() - suffix.size()));
        // Catches a bare suffix such as "GB". Leading whitespace is rejected here because strtod_l
        // would skip it silently.
        if (number.isEmpty() || number.at(0).isSpace()) return std::nullopt;
        const QByteArray bytes = number.toUtf8();
        // The tool prints C-locale numbers whatever the user's locale says.
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        char* end = nullptr;
        const double value = ::strtod_l(bytes.constData(), &end, cLocale);
        // The whole number must be consumed. "1.5GIB" matches only "B", leaves "1.5GI" and stops
        // at 'G'.
        if (end != bytes.constData() + bytes.size()) return std::nullopt;
        const double product = value * unit.multiplier;
        // Bounds of qint64 (±2^63), so the cast below is defined. NaN and infinities are rejected
        // too.
        if (!std::isfinite(product) || product < -9223372036854775808.0 || product >= 9223372036854775808.0)
            return std::nullopt;
        // Truncates toward zero: "1.5B" gives 1.
        return static_cast<qint64>(product);
    }
    return std::nullopt;
}

FileUrl dataFolder(const FileUrl& home)
{
    return home + QStringLiteral("/Library/Containers/com.docker.docker/Data");
}

FileUrl offlineVolumesFolder(const FileUrl& home)
{
    return dataFolder(home) + QStringLiteral("/vms/0/data/docker/volumes");
}

bool isValidVolumeName(const QString& name)
{
    // Anchored at both ends, so nothing trails, not even a newline. The first character is a
    // letter or digit, so no name starting with '-' passes.
    static const QRegularExpression rule(QStringLiteral("\\A[A-Za-z0-9][A-Za-z0-9_.-]*\\z"));
    return rule.match(name).hasMatch();
}

}  // namespace DockerProbes

DockerToolProbe::DockerToolProbe(GroupMetadata metadata, DockerBinaryProvider dockerBinaryProvider,
                                 DockerTooling tooling)
    : metadata_(std::move(metadata)),
      dockerBinaryProvider_(std::move(dockerBinaryProvider)),
      tooling_(std::move(tooling))
{
}

void DockerToolProbe::prepare(const ProbeContext& context) const
{
    // Only starts the lookup. Each probe's run then gets the answer through locate.
    ToolRunner(tooling_).locateAhead(dockerBinaryProvider_, context);
}

// Images

ProbeResult DockerImagesProbe::run(const ProbeContext& context) const
{
    const ToolRunner tools(tooling_);
    const auto tool = tools.locate(dockerBinaryProvider_, context);
    std::vector<ScannableItem> items;
    if (!tool) {
        // Without a tool, the data folder is measured only when the context offers a size
        // calculator.
        if (context.size) items = offlineResult(context.home, *context.size);
    } else {
        const QStringList arguments = {QStringLiteral("image"), QStringLiteral("ls"), QStringLiteral("--format"),
                                       imageListFormat};
        const CommandResult listed = tools.run(*tool, arguments, context);
        // A failed listing also falls back to the data folder. A successful listing that prints
        // nothing gives no items and no fallback.
        if (listed.status == 0)
            items = parseImageList(listed.output, context.home);
        else if (context.size)
            items = offlineResult(context.home, *context.size);
    }
    return makeResult(metadata_, std::move(items), {});
}

std::vector<ScannableItem> DockerImagesProbe::parseImageList(const QString& output, const FileUrl& home)
{
    std::vector<ScannableItem> items;
    QSet<QString> seen;
    for (const QString& rawLine : nonEmptyLines(output)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty()) continue;
        // Fewer than three pieces means the line is not in imageListFormat, and it is skipped.
        const QStringList pieces = line.split(QStringLiteral("  "), Qt::SkipEmptyParts);
        if (pieces.size() < 3) continue;
        const QString& id = pieces.at(0);
        const auto size = DockerProbes::parseDockerSize(pieces.at(2));
        // Checked before the id is marked as seen, so a later line for the same id with a readable
        // size can still be taken.
        if (!size) continue;
        // One image listed under several tags is one image on disk and one thing to delete.
        if (seen.contains(id)) continue;
        seen.insert(id);
        // The path is built under the data folder from the id. It names the image and need not
        // exist on disk.
        const FileUrl url = DockerProbes::dataFolder(home) + QStringLiteral("/images/") + id;
        items.push_back(makeToolItem(url, *size, false, QStringLiteral("docker:image:") + id, pieces.at(1)));
    }
    return items;
}

std::vector<ScannableItem> DockerImagesProbe::offlineResult(const FileUrl& home, const SizeCalculating& size)
{
    const FileUrl folder = DockerProbes::dataFolder(home);
    if (!FolderListing::exists(folder)) return {};
    const qint64 bytes = size.size(folder, true);
    // A folder that measures 0 (also what an unmeasurable folder gives) yields no item.
    if (bytes < 1) return {};
    return {makeToolItem(folder, bytes, true, QStringLiteral("docker:unsupported"), std::nullopt)};
}

// Volumes

ProbeResult DockerVolumesProbe::run(const ProbeContext& context) const
{
    const ToolRunner tools(tooling_);
    if (const auto tool = tools.locate(dockerBinaryProvider_, context)) {
        const CommandResult names =
            tools.run(*tool, {QStringLiteral("volume"), QStringLiteral("ls"), QStringLiteral("-q")}, context);
        if (names.status == 0) {
            std::vector<ParallelSizeInput> candidates;
            for (const QString& line : nonEmptyLines(names.output)) {
                // Checked on each name, since each inspect starts the tool once more.
                if (context.stop.stop_requested()) break;
                const QString name = trimmedHorizontally(line);
                // A name outside Docker's own rule could read as an option; the tool never made it.
                if (name.isEmpty() || !DockerProbes::isValidVolumeName(name)) continue;
                const CommandResult inspected =
                    tools.run(*tool,
                              {QStringLiteral("volume"), QStringLiteral("inspect"), name, QStringLiteral("--format"),
                               QStringLiteral("{{.Mountpoint}}")},
                              context);
                if (inspected.status != 0) continue;
                const QString mountPoint = inspected.output.trimmed();
                // Only absolute mount points are measured. An empty or relative answer drops the
                // volume.
                if (mountPoint.isEmpty() || !mountPoint.startsWith(QLatin1Char('/'))) continue;
                ParallelSizeInput candidate;
                candidate.url = Paths::standardize(mountPoint);
                candidate.isDirectory = true;
                candidate.enrichmentKey = EnrichmentKey{QStringLiteral("docker:volume:") + name};
                candidate.displayLabel = name;
                // Asks the size calculator for its du preference. DiskSizeCalculator ignores this
                // flag.
                candidate.preferDiskUsage = true;
                candidates.push_back(std::move(candidate));
            }
            std::vector<ScannableItem> items = sizeInParallel(candidates, context);
            // When the tool yields no items (absent, failing, listing none, or none sized), the
            // offline folder is read instead.
            if (!items.empty()) return makeResult(metadata_, std::move(items), {});
        }
    }
    SkippedNames skipped;
    std::vector<ScannableItem> offline = offlineCandidates(context, skipped);
    // The names left out while listing the offline folder travel with the result.
    return withSkippedNames(makeResult(metadata_, std::move(offline), {}), skipped);
}

FileUrl DockerVolumesProbe::offlineFolder(const FileUrl& home)
{
    return DockerProbes::offlineVolumesFolder(home);
}

std::vector<ScannableItem> DockerVolumesProbe::offlineCandidates(const ProbeContext& context, SkippedNames& skipped)
{
    const FileUrl folder = offlineFolder(context.home);
    if (!FolderListing::exists(folder)) return {};
    const auto listed = listFolder(folder, false, skipped);
    if (!listed) return {};
    std::vector<ParallelSizeInput> candidates;
    for (const FolderEntry& entry : *listed) {
        // Only folders count as volumes. Files in the volumes folder are ignored.
        if (!entry.isDirectory()) continue;
        ParallelSizeInput candidate;
        candidate.url = folder + QLatin1Char('/') + entry.name;
        candidate.isDirectory = true;
        // Marked unsupported, like offlineResult's item, so these volumes are shown but not
        // deleted.
        candidate.enrichmentKey = EnrichmentKey{QStringLiteral("docker:unsupported")};
        candidate.preferDiskUsage = true;
        candidates.push_back(std::move(candidate));
    }
    return sizeInParallel(candidates, context);
}

// Build cache

ProbeResult DockerBuildCacheProbe::run(const ProbeContext& context) const
{
    const ToolRunner tools(tooling_);
    const auto tool = tools.locate(dockerBinaryProvider_, context);
    // Unlike the other two probes, there is no offline fallback without the tool.
    if (!tool) return ProbeResult::empty();
    const QStringList formatted = {QStringLiteral("system"), QStringLiteral("df"), QStringLiteral("--format"),
                                   QStringLiteral("{{.Type}}\t{{.Size}}")};
    const QStringList plain = {QStringLiteral("system"), QStringLiteral("df")};
    // The plain table is the second try, for a tool that rejects --format or whose formatted
    // output does not parse.
    for (const QStringList& arguments : {formatted, plain}) {
        const CommandResult result = tools.run(*tool, arguments, context);
        if (result.status != 0) continue;
        if (auto item = parseBuildCacheItem(result.output, context.home)) return makeResult(metadata_, {*item}, {});
    }
    return ProbeResult::empty();
}

std::optional<ScannableItem> DockerBuildCacheProbe::parseBuildCacheItem(const QString& output, const FileUrl& home)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    for (const QString& line : nonEmptyLines(output)) {
        // Case-insensitive, so "Build Cache" from either form of output matches.
        if (!line.contains(QLatin1String("build cache"), Qt::CaseInsensitive)) continue;
        const QStringList byTab = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
        if (byTab.size() >= 2) {
            // Formatted output such as "Build Cache\t1.2GB" has its size in the second tab field.
            if (const auto size = DockerProbes::parseDockerSize(byTab.at(1))) return makeItem(home, *size);
        }
        const QStringList columns = line.split(whitespace, Qt::SkipEmptyParts);
        // Plain output such as "Build Cache  12  0  1.2GB  1.2GB" splits into "Build", "Cache",
        // "12", "0", "1.2GB": the two-word type pushes the size column to index 4.
        if (columns.size() >= 5) {
            if (const auto size = DockerProbes::parseDockerSize(columns.at(4))) return makeItem(home, *size);
        }
    }
    return std::nullopt;
}

ScannableItem DockerBuildCacheProbe::makeItem(const FileUrl& home, qint64 bytes)
{
    // Placed under the data folder as a named path for the prune action, with a localized title as
    // its label.
    return makeToolItem(DockerProbes::dataFolder(home) + QStringLiteral("/buildcache"), bytes, true,
                        QStringLiteral("docker:prune:buildcache"),
                        LocalizedTitles::probeTitle(QStringLiteral("docker.buildcache")));
}

}  // namespace vessa
