#include "probes/ProjectArtifactProbe.h"

#include "model/DisplayName.h"
#include "model/LocalizedStrings.h"
#include "model/Paths.h"
#include "platform/FolderListing.h"
#include "platform/SharedWalks.h"
#include "probes/ParallelSizing.h"

#include <algorithm>

namespace vessa {

namespace {

const QString nodeModules = QStringLiteral("node_modules");

// A line counts only when it names an entry of that name strictly inside the scope: the
// search tool's output is outside text.
bool namesEntryInside(const QString& line, const QString& name, const QString& scope)
{
    return line.endsWith(QLatin1Char('/') + name) && Paths::isStrictlyInside(line, scope);
}

// True when a folder between the scope and the path's own last component is a node_modules.
bool liesInsideNodeModules(const QString& path, const QString& scope)
{
    const QString relative = Paths::standardize(path).mid(Paths::standardize(scope).size());
    QStringList components = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!components.isEmpty()) components.removeLast();
    return components.contains(nodeModules);
}

}  // namespace

ProjectArtifactProbe::ProjectArtifactProbe(GroupMetadata metadata, QString folderName,
                                           std::optional<QString> requireSiblingFile, QStringList excludeSiblingFiles,
                                           std::shared_ptr<const SpotlightSearch> search)
    : metadata_(std::move(metadata)),
      folderName_(std::move(folderName)),
      requireSiblingFile_(std::move(requireSiblingFile)),
      excludeSiblingFiles_(std::move(excludeSiblingFiles)),
      search_(std::move(search))
{
}

ProjectArtifactProbe::SearchResult ProjectArtifactProbe::unavailable() const
{
    return {{}, LocalizedStrings::errorSpotlightUnavailable(folderName_)};
}

ProjectArtifactProbe::SearchResult ProjectArtifactProbe::spotlightFolderSearch(const ProbeContext& context) const
{
    if (folderName_.startsWith(QLatin1Char('.'))) return spotlightDotFolderSearch(context);
    const QString query = QStringLiteral("kMDItemFSName == '") + folderName_ +
                          QStringLiteral("' && kMDItemContentType == 'public.folder'");
    if (!search_) return unavailable();
    const FileIndexResult found = search_->run(context.home, query, context.now, context.stop, context.walks.get());
    if (found.status != 0) return unavailable();
    SearchResult result;
    for (const QString& line : found.lines) {
        if (namesEntryInside(line, folderName_, context.home)) result.paths.append(line);
    }
    return result;
}

ProjectArtifactProbe::SearchResult ProjectArtifactProbe::spotlightDotFolderSearch(const ProbeContext& context) const
{
    // A folder whose name begins with "." is not indexed by name: search for the file that
    // must lie beside it instead.
    const QString sibling = requireSiblingFile_.value_or(QStringLiteral("package.json"));
    const QString query = QStringLiteral("kMDItemFSName == '") + sibling + QLatin1Char('\'');
    if (!search_) return unavailable();
    const FileIndexResult found = search_->run(context.home, query, context.now, context.stop, context.walks.get());
    if (found.status != 0) return unavailable();
    SearchResult result;
    for (const QString& line : found.lines) {
        if (!namesEntryInside(line, sibling, context.home)) continue;
        const QString candidate = Paths::parentPath(line) + QLatin1Char('/') + folderName_;
        if (FolderListing::isFolder(candidate)) result.paths.append(candidate);
    }
    return result;
}

QStringList ProjectArtifactProbe::collapseNestedPaths(QStringList paths)
{
    std::stable_sort(paths.begin(), paths.end(),
                     [](const QString& a, const QString& b) { return a.size() < b.size(); });
    QStringList kept;
    for (const QString& path : paths) {
        const bool nested = std::any_of(kept.cbegin(), kept.cend(), [&](const QString& outer) {
            return path.size() > outer.size() && path.startsWith(outer) && path.at(outer.size()) == QLatin1Char('/');
        });
        if (!nested) kept.append(path);
    }
    return kept;
}

bool ProjectArtifactProbe::isExcludedLocation(const QString& path, const ProbeContext& context) const
{
    // Package stores hold shared copies that other projects link to.
    if (path.contains(QLatin1String("/.pnpm/")) || path.contains(QLatin1String("/Library/pnpm/store")) ||
        path.contains(QLatin1String("/.pnpm-store/"))) {
        return true;
    }
    // Whatever lies inside a node_modules folder goes with it; listing it again would count it
    // twice and fail to delete once the outer folder is gone.
    if (folderName_ != nodeModules && liesInsideNodeModules(path, context.home)) return true;
    const QString parent = Paths::parentPath(path);
    if (folderName_ == nodeModules && DisplayName::looksLikeOpaqueIdentifier(Paths::lastComponent(parent))) {
        return true;
    }
    if (requireSiblingFile_ && !FolderListing::exists(parent + QLatin1Char('/') + *requireSiblingFile_)) return true;
    return std::any_of(excludeSiblingFiles_.cbegin(), excludeSiblingFiles_.cend(),
                       [&](const QString& name) { return FolderListing::exists(parent + QLatin1Char('/') + name); });
}

void ProjectArtifactProbe::prepare(const ProbeContext& context) const
{
    if (search_) search_->prepare(context.home, context.now, context.stop, context.walks.get());
}

void ProjectArtifactProbe::expectMeasurements(const ProbeContext& context) const
{
    // The index neither enters hidden folders nor node_modules: it never reaches those.
    if (!context.walks || folderName_.startsWith(QLatin1Char('.')) || folderName_ == nodeModules) return;
    // The home folder alone is what the test reads; the whole context would hold the walks.
    ProbeContext place;
    place.home = context.home;
    // A copy of the probe: the walks may outlive this one.
    context.walks->expectNamed(folderName_, [probe = *this, place](const QString& path) {
        return Paths::isStrictlyInside(path, place.home) && !probe.isExcludedLocation(path, place);
    });
}

ProbeResult ProjectArtifactProbe::run(const ProbeContext& context) const
{
    const SearchResult found = spotlightFolderSearch(context);
    if (found.error) return ProbeResult{std::nullopt, {*found.error}};

    std::vector<ParallelSizeInput> candidates;
    for (const QString& path : collapseNestedPaths(found.paths)) {
        if (context.stop.stop_requested()) break;
        if (isExcludedLocation(path, context)) continue;
        candidates.push_back(ParallelSizeInput{path, true, std::nullopt, std::nullopt, false, true, 0});
    }
    return makeResult(metadata_, sizeInParallel(candidates, context), {});
}

}  // namespace vessa
