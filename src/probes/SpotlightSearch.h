#pragma once

#include "platform/FileIndexQuery.h"
#include "probes/CommandRunning.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>

namespace vessa {

// Sends one file-index query: to the search tool where this machine has it, otherwise to our
// own index, which answers the same forms in the same shape (status and lines).
class SpotlightSearch {
public:
    static constexpr const char* toolPath = "/usr/bin/mdfind";

    // tool: the search tool to start through runner; absent, the index answers.
    SpotlightSearch(std::optional<QString> tool, std::shared_ptr<const CommandRunning> runner,
                    std::shared_ptr<const FileIndexQuery> index);

    // The installed tool when there is one, else a new index. Folders named in
    // unwalkedFolderNames are not entered by the index's walk.
    static std::shared_ptr<const SpotlightSearch> makeDefault(const QStringList& unwalkedFolderNames = {});

    // "-onlyin", scope, queryText. Tool output is split at line feeds, empty lines dropped,
    // nothing trimmed. The index shares one walk among the queries of one scan (same scan
    // time and stop token), and its folder walks with the scan's sizings through walks.
    FileIndexResult run(const QString& scope, const QString& queryText, const QDateTime& scanTime, std::stop_token stop,
                        SharedWalks* walks = nullptr) const;
    // Lets the index walk the scope for that scan's name queries ahead of them; nothing to
    // do for the search tool, which keeps its own index.
    void prepare(const QString& scope, const QDateTime& scanTime, std::stop_token stop,
                 SharedWalks* walks = nullptr) const;

private:
    std::optional<QString> tool_;
    std::shared_ptr<const CommandRunning> runner_;
    std::shared_ptr<const FileIndexQuery> index_;
};

}  // namespace vessa
