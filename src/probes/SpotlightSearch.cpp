/*
 * Sends one file-index query either to the installed search tool through the command runner or,
 * when the tool or the runner is missing, to the in-process index. makeDefault chooses the tool
 * only when its fixed path is an executable file.
 */
#include "probes/SpotlightSearch.h"

#include "probes/SystemCommandRunner.h"

#include <QFileInfo>

namespace vessa {

SpotlightSearch::SpotlightSearch(std::optional<QString> tool, std::shared_ptr<const CommandRunning> runner,
                                 std::shared_ptr<const FileIndexQuery> index)
    : tool_(std::move(tool)), runner_(std::move(runner)), index_(std::move(index))
{
}

std::shared_ptr<const SpotlightSearch> SpotlightSearch::makeDefault(const QStringList& unwalkedFolderNames)
{
    const QFileInfo tool(QString::fromLatin1(toolPath));
    std::optional<QString> installed;
    // Anything else leaves the tool absent, so the index answers every query.
    if (tool.isFile() && tool.isExecutable()) installed = tool.filePath();
    return std::make_shared<SpotlightSearch>(installed, std::make_shared<SystemCommandRunner>(),
                                             std::make_shared<FileIndexQuery>(unwalkedFolderNames));
}

void SpotlightSearch::prepare(const QString& scope, const QDateTime& scanTime, std::stop_token stop,
                              SharedWalks* walks) const
{
    // The walk ahead happens only when the index is the one that answers.
    if ((!tool_ || !runner_) && index_) index_->walkAhead(scope, scanTime, std::move(stop), walks);
}

FileIndexResult SpotlightSearch::run(const QString& scope, const QString& queryText, const QDateTime& scanTime,
                                     std::stop_token stop, SharedWalks* walks) const
{
    if (!tool_ || !runner_) {
        // With no tool and no index, the result is status -1 with no lines.
        if (!index_) return {-1, {}};
        return index_->search(scope, queryText, scanTime, stop, walks);
    }
    const CommandResult result =
        runner_->run(*tool_, {QStringLiteral("-onlyin"), scope, queryText}, CommandRunning::defaultTimeLimit, stop);
    // A nonzero status, including a killed tool's, is passed on with no lines.
    if (result.status != 0) return {result.status, {}};
    return {0, result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

}  // namespace vessa
