#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <stop_token>

namespace vessa {

class SharedWalks;

// What a file-index search gives: the search tool's exit status and its output lines.
struct FileIndexResult {
    int status = 0;
    QStringList lines;  // one absolute path per match

    friend bool operator==(const FileIndexResult&, const FileIndexResult&) = default;
};

// Our own answer to the file-index queries the probes send, in place of a search tool this
// system lacks. It understands three query forms:
//   kMDItemFSName == 'NAME' && kMDItemContentType == 'public.folder'   folders named NAME
//   kMDItemFSName == 'NAME'                                              anything named NAME
//   kMDItemContentTypeTree == 'public.application' && kMDItemLastUsedDate < $time.iso(S)
//                                      application bundles last used before S seconds
//                                      after 2001-01-01 00:00:00 UTC
// Any other text answers status 1. Matches are searched under the scope only, as an index
// holds them: hidden entries and everything in hidden folders are left out, no link is
// followed and the search stays on the scope's file system. Lines come sorted.
class FileIndexQuery {
public:
    // Folders with one of these names are listed but never entered (their contents are of no
    // interest to any caller and would only cost time).
    explicit FileIndexQuery(QStringList unwalkedFolderNames = {});
    ~FileIndexQuery();
    FileIndexQuery(const FileIndexQuery&) = delete;
    FileIndexQuery& operator=(const FileIndexQuery&) = delete;

    // The name queries share one walk of the scope per scan: a query with the same scope,
    // scan time and stop token as the walk before reuses it (waiting for it when it is still
    // running). A missing scope matches nothing; a walk stopped through the token answers 1.
    // With the scan's shared walks, the folders its sizings measure are listed by one walk
    // for both (see SharedWalks).
    FileIndexResult search(const QString& scope, const QString& queryText, const QDateTime& scanTime = {},
                           std::stop_token stop = {}, SharedWalks* walks = nullptr) const;
    // Makes the walk the name queries of that scan will share, unless it is made or being made
    // already (then returns at once), so that it can run before the first query arrives.
    void walkAhead(const QString& scope, const QDateTime& scanTime = {}, std::stop_token stop = {},
                   SharedWalks* walks = nullptr) const;

    // How many walks of a scope for name queries were made (for tests).
    int walkCount() const;
    // How many folders the latest walk listed itself, leaving out those it took from walks
    // shared with sizings (for tests); waits for that walk.
    std::size_t foldersListedByLatestWalk() const;

    struct Walk;

private:
    struct Cached;
    // The shared walk; nothing when it was begun elsewhere and the caller does not wait.
    std::shared_ptr<const Walk> walkFor(const QString& scope, const QDateTime& scanTime, std::stop_token stop,
                                        SharedWalks* walks, bool waitForOthers = true) const;

    QStringList unwalkedFolderNames_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<Cached> cached_;
    mutable int walks_ = 0;
};

}  // namespace vessa
