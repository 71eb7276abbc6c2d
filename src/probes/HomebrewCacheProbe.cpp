/*
 * Measures Homebrew's download cache: the usual folder under home first, then each extra cache
 * folder that an installed brew reports. Commands go through the injected runner (a
 * SystemCommandRunner when none is given) and the tool paths in HomebrewTools, so tests can swap
 * both. Every command gets the same time limit and the scan's stop token.
 */
#include "probes/HomebrewCacheProbe.h"

#include "model/Paths.h"
#include "platform/FolderListing.h"
#include "probes/SingleLocationProbes.h"
#include "probes/SystemCommandRunner.h"

#include <QFileInfo>

#include <algorithm>

namespace vessa {

HomebrewCacheProbe::HomebrewCacheProbe(GroupMetadata metadata, std::shared_ptr<const CommandRunning> runner,
                                       HomebrewTools tools)
    : metadata_(std::move(metadata)),
      runner_(runner ? std::move(runner) : std::make_shared<SystemCommandRunner>()),
      tools_(std::move(tools))
{
}

bool HomebrewCacheProbe::isAcceptableCacheFolder(const QString& folder, const FileUrl& home)
{
    // A relative answer, or anything that is not a real folder, is refused before any links are
    // resolved.
    if (!folder.startsWith(QLatin1Char('/')) || !FolderListing::isRealFolder(folder)) return false;
    // Compared after resolving links, so that a linked folder on the way cannot lead out.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realHome = QFileInfo(home).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, which also refuses it.
    return !realFolder.isEmpty() && !realHome.isEmpty() && Paths::isStrictlyInside(realFolder, realHome);
}

ProbeResult HomebrewCacheProbe::run(const ProbeContext& context) const
{
    std::vector<ScannableItem> items =
        SingleLocationProbes::measuredLocations(context, QString::fromLatin1(relativePath));

    const CommandResult which =
        runner_->run(tools_.which, {QStringLiteral("brew")}, CommandRunning::defaultTimeLimit, context.stop);
    // Only when which finds brew are the brew paths asked; otherwise just the usual folder is
    // returned.
    if (which.status == 0) {
        for (const QString& brew : tools_.brews) {
            const CommandResult reported =
                runner_->run(brew, {QStringLiteral("--cache")}, CommandRunning::defaultTimeLimit, context.stop);
            if (reported.status != 0) continue;
            const QString text = reported.output.trimmed();
            if (text.isEmpty()) continue;
            const QString folder = Paths::standardize(text);
            if (!FolderListing::exists(folder) || !isAcceptableCacheFolder(folder, context.home)) continue;
            // Both sides are standardized, so a brew reporting the usual folder does not get it
            // measured twice.
            const bool listed = std::any_of(items.cbegin(), items.cend(), [&](const ScannableItem& item) {
                return Paths::standardize(item.url) == folder;
            });
            if (listed) continue;
            if (auto item = SingleLocationProbes::measuredFolder(folder, context)) items.push_back(std::move(*item));
        }
    }
    return makeResult(metadata_, std::move(items), {});
}

}  // namespace vessa
