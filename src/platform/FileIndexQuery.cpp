/*
 * Answers two kinds of file-index query text over a scope folder. A name query gets its walk from
 * walkFor. walkFor makes one ParallelWalk per scope, scan time and stop token, and keeps it in
 * cached_ behind a shared future, so later callers wait for a walk that is still running.
 * matchNames then scans the packed entry strings of every folder listed here and of every listing
 * taken from SharedWalks. An application query bypasses the cache: searchApplications walks the
 * scope on the calling thread and keeps .app folders last used before the cutoff. Both paths skip
 * hidden entries, stay on the scope's device, leave out mount points below the scope and return
 * sorted paths.
 */
#include "platform/FileIndexQuery.h"

#include "platform/FolderAccess.h"
#include "platform/SharedWalks.h"
#include "platform/WorkPool.h"
#include <QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the reference date of the query's time stamps.
constexpr qint64 referenceDateOffset = 978307200;

// name holds the quoted NAME as file-system bytes, compared byte for byte with listed names;
// foldersOnly comes from the folder suffix.
struct NameQuery {
    std::string name;
    bool foldersOnly = false;
};

struct ApplicationQuery {
    qint64 usedBefore = 0;  // seconds since 1970
};

std::optional<NameQuery> parseNameQuery(const QString& text)
{
    static const QString prefix = QStringLiteral("kMDItemFSName == '");
    static const QString folderSuffix = QStringLiteral("' && kMDItemContentType == 'public.folder'");
    static const QString anySuffix = QStringLiteral("'");
    if (!text.startsWith(prefix)) return std::nullopt;
    const QString rest = text.mid(prefix.size());
    // The folder suffix is tried first because it also ends in a quote, so the plain suffix would
    // match too and keep the whole condition as part of the name.
    for (const auto& [suffix, foldersOnly] : {std::pair{folderSuffix, true}, std::pair{anySuffix, false}}) {
        // The size test rejects an empty name: for "kMDItemFSName == ''" the rest is "'", which is
        // no longer than the suffix.
        if (rest.size() > suffix.size() && rest.endsWith(suffix)) {
            return NameQuery{QFile::encodeName(rest.chopped(suffix.size())).toStdString(), foldersOnly};
        }
    }
    return std::nullopt;
}

std::optional<ApplicationQuery> parseApplicationQuery(const QString& text)
{
    static const QString prefix =
        QStringLiteral("kMDItemContentTypeTree == 'public.application' && kMDItemLastUsedDate < $time.iso(");
    if (!text.startsWith(prefix) || !text.endsWith(QLatin1Char(')'))) return std::nullopt;
    // Takes the text between the prefix and the closing parenthesis; for "...$time.iso(700000000)"
    // that is "700000000".
    const QString digits = text.mid(prefix.size(), text.size() - prefix.size() - 1);
    bool ok = false;
    const qint64 stamp = digits.toLongLong(&ok);
    // A '+' sign or a space is refused even where toLongLong accepts it, so only plain digits with
    // an optional '-' pass.
    if (!ok || digits.startsWith(QLatin1Char('+')) || digits.contains(QLatin1Char(' '))) return std::nullopt;
    // Converts to Unix seconds: 700000000 + 978307200 gives usedBefore 1678307200.
    return ApplicationQuery{stamp + referenceDateOffset};
}

// Joins with exactly one slash: "/" and "a" give "/a", "/x" and "a" give "/x/a".
std::string childPath(const std::string& folder, const char* name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string scopeBytes(const QString& scope)
{
    // Mount-point names and the folder == scope test in list both compare against paths built by
    // childPath.
    std::string path = QFile::encodeName(scope).toStdString();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool isDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Trusts d_type where the file system fills it in. Only DT_UNKNOWN costs an fstatat, which does
// not follow links, so a link to a folder is never a folder here.
bool isFolderEntry(int folderFd, const struct dirent64* entry)
{
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN) return false;
    struct stat info {};
    return ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Opens a folder for listing, on the given file system only. Only the scope itself may be
// reached through a link: it is the caller's choice, everything below it is found data.
int openFolder(const std::string& path, dev_t device, bool isScope = false)
{
    const int fd =
        FolderAccess::openForReading(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isScope ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    struct stat info {};
    // A folder on another device fails like an unreadable one, so the caller skips it and the walk
    // never leaves the scope's file system.
    if (::fstat(fd, &info) != 0 || info.st_dev != device) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Calls visit(fd, entry) for every entry of the open folder except "." and "..".
template <typename Visit>
void forEachEntry(int fd, Visit&& visit)
{
    // getdents64 packs variable-length dirent64 records into this buffer; the alignment lets the
    // first record be read in place, and each record's d_reclen gives the offset of the next.
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t count = ::getdents64(fd, buffer, sizeof buffer);
        // Zero means the listing is done and a negative count is an error; both end quietly, so a
        // read error leaves a partial listing.
        if (count <= 0) return;
        for (ssize_t offset = 0; offset < count;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (!isDot(entry->d_name)) visit(entry);
        }
    }
}

// Uses stat, which follows a link, so a scope that is a link to a folder gets its target's device.
// A missing scope or a non-folder gives nothing.
std::optional<dev_t> deviceOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return info.st_dev;
}

}  // namespace

struct FileIndexQuery::Walk {
    // Each thread appends only to its own part, so listing needs no lock.
    std::vector<std::vector<ListedFolder>> parts;  // one per walking thread
    // Trees listed by walks shared with the scan's sizings.
    std::vector<std::shared_ptr<const SharedWalks::Measured>> shared;
    // Counts ListedFolder records, and list stores none for a folder without visible entries, so
    // such folders are not counted.
    std::size_t listedHere = 0;
    bool stopped = false;
};

// The key walkFor compares: scope text, scan time and stop token, with the shared future every
// caller of that key waits on.
struct FileIndexQuery::Cached {
    QString scope;
    QDateTime scanTime;
    std::stop_token stop;
    std::shared_future<std::shared_ptr<const Walk>> walk;
};

namespace {

// Lists every folder under the scope on a few threads of the process's pool, names and kinds only.
class ParallelWalk {
public:
    ParallelWalk(std::unordered_set<std::string> unwalked, std::stop_token stop, SharedWalks* walks)
        : unwalked_(std::move(unwalked)), stop_(std::move(stop)), walks_(walks)
    {
    }

    // The scope must already be in the form scopeBytes gives, because list opens it through a link
    // only when a path equals scope_.
    std::shared_ptr<FileIndexQuery::Walk> run(const std::string& scope)
    {
        auto walk = std::make_shared<FileIndexQuery::Walk>();
        const std::optional<dev_t> device = deviceOf(scope);
        // An empty walk is not marked stopped, so search answers status 0 with no lines for a
        // missing scope.
        if (!device) return walk;
        device_ = *device;
        scope_ = scope;
        mounts_ = FolderAccess::mountPointsBelow(scope);
        // Folders the sizings walk from now on write down what this walk would list of them.
        if (walks_) walks_->beginIndexView(scope, unwalked_);
        pending_.push_back(scope);
        // hardware_concurrency may return 0 when unknown, which the clamp turns into 1 thread; a
        // 16-core machine gets 8.
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        walk->parts.resize(threads);
        // The calling thread walks too; helpers come from the process's pool. One that no pool
        // thread took up by the end has nothing left to do.
        std::vector<std::shared_ptr<WorkPiece>> helpers;
        for (unsigned i = 1; i < threads; ++i) {
            // Each helper refers to this object and to its own part, and every helper is dropped
            // or joined below before run returns.
            helpers.push_back(WorkPiece::start(WorkPool::shared(), [this, &part = walk->parts[i]] { work(part); }));
        }
        work(walk->parts[0]);
        for (auto& helper : helpers) {
            if (!helper->drop()) helper->join();
        }
        if (walks_) walks_->endIndexView();
        walk->shared = std::move(shared_);
        // Summed only after every worker has finished, so the parts are no longer written.
        for (const auto& part : walk->parts) walk->listedHere += part.size();
        walk->stopped = stopped_.load();
        return walk;
    }

private:
    // Each thread pops a folder, lists it or takes a shared listing, and queues its subfolders.
    // busy_ counts threads holding a folder, so an idle thread keeps waiting while a busy one may
    // still queue children.
    void work(std::vector<ListedFolder>& part)
    {
        std::vector<std::string> children;
        std::vector<std::string> measured;
        for (;;) {
            std::string folder;
            {
                std::unique_lock lock(mutex_);
                // Wakes for new work, or when no thread is busy; then nobody can queue more, so
                // every thread returns.
                changed_.wait(lock, [&] { return !pending_.empty() || busy_ == 0; });
                if (pending_.empty()) return;
                folder = std::move(pending_.back());
                pending_.pop_back();
                ++busy_;
            }
            children.clear();
            measured.clear();
            // After a stop, the folder is dropped unlisted; stopped_ then makes pushAll refuse new
            // folders and the end of this loop empties the queue.
            if (stop_.stop_requested()) {
                stopped_ = true;
            } else if (!takeShared(walks_ ? walks_->listedWalk(folder, stop_, false) : nullptr)) {
                list(folder, part, children, measured);
            }
            pushAll(children);
            // Folders a sizing measures are walked once for both, after their siblings are
            // handed out so that other threads go on meanwhile.
            for (std::string& child : measured) {
                if (stop_.stop_requested()) break;
                // walks_ is not null here, because list only fills measured when walks_ is set. A
                // child without a shared listing goes back into the queue as an ordinary folder.
                if (!takeShared(walks_->listedWalk(child, stop_, true))) {
                    children.clear();
                    children.push_back(std::move(child));
                    pushAll(children);
                }
            }
            {
                std::lock_guard lock(mutex_);
                // Clearing the queue after a stop, then lowering busy_ and notifying, lets every
                // waiting thread see an empty queue and return.
                if (stopped_) pending_.clear();
                --busy_;
            }
            changed_.notify_all();
        }
    }

    void pushAll(std::vector<std::string>& folders)
    {
        if (folders.empty()) return;
        {
            std::lock_guard lock(mutex_);
            // Folders offered after a stop are dropped and left in the caller's vector.
            if (stopped_) return;
            for (auto& folder : folders) pending_.push_back(std::move(folder));
        }
        changed_.notify_all();
    }

    // Keeps a shared walk's listing in place of listing the tree here; false when it has none.
    bool takeShared(std::shared_ptr<const SharedWalks::Measured> measured)
    {
        // A result that lacks either bytes or a listing counts as none, and the caller lists the
        // folder itself.
        if (!measured || !measured->bytes || !measured->listing) return false;
        std::lock_guard lock(mutex_);
        shared_.push_back(std::move(measured));
        return true;
    }

    // Packs the folder's visible entries into one string: for each, a mark byte, the name and a
    // NUL. A subfolder "a" and a file "bc" give 7 bytes: folder mark, 'a', NUL, other mark, 'b',
    // 'c', NUL.
    void list(const std::string& folder, std::vector<ListedFolder>& part, std::vector<std::string>& children,
              std::vector<std::string>& measured)
    {
        const int fd = openFolder(folder, device_, folder == scope_);
        if (fd < 0) return;
        ListedFolder indexed{folder, {}};
        forEachEntry(fd, [&](const struct dirent64* entry) {
            // Hidden entries and whatever lies in hidden folders are not indexed.
            if (entry->d_name[0] == '.') return;
            const bool isFolder = isFolderEntry(fd, entry);
            // What is mounted below the scope is not part of it: neither indexed nor walked.
            if (isFolder && !mounts_.empty() && mounts_.contains(childPath(folder, entry->d_name))) return;
            indexed.entries += isFolder ? listedFolderMark : listedOtherMark;
            indexed.entries += entry->d_name;
            indexed.entries += '\0';
            // Only folders are entered. An unwalked name is matched against the raw entry bytes:
            // such a folder is still indexed but never queued.
            if (!isFolder || unwalked_.contains(entry->d_name)) return;
            // Folders a sizing expects go to measured, which work handles after this folder's
            // ordinary children are queued.
            if (walks_ && walks_->expected(folder, entry->d_name)) {
                measured.push_back(childPath(folder, entry->d_name));
            } else {
                children.push_back(childPath(folder, entry->d_name));
            }
        });
        ::close(fd);
        // A folder with nothing visible leaves no record, so matchNames never visits it.
        if (!indexed.entries.empty()) part.push_back(std::move(indexed));
    }

    const std::unordered_set<std::string> unwalked_;
    const std::stop_token stop_;
    SharedWalks* const walks_;
    std::vector<std::shared_ptr<const SharedWalks::Measured>> shared_;
    dev_t device_ = 0;
    std::string scope_;
    std::unordered_set<std::string> mounts_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> pending_;
    int busy_ = 0;
    std::atomic<bool> stopped_{false};
};

void appendIfNameable(QStringList& lines, const std::string& path)
{
    if (auto text = FolderAccess::nameableText(path.c_str())) lines.append(std::move(*text));
}

void matchNames(const std::vector<ListedFolder>& folders, const NameQuery& query, QStringList& lines)
{
    for (const ListedFolder& folder : folders) {
        {
            const std::string& entries = folder.entries;
            // Steps over the packed records: each takes its name length plus 2 bytes. For the
            // 7-byte example, "a" moves at to 3 and "bc" moves it to 7, the end.
            for (std::size_t at = 0; at < entries.size();) {
                const char mark = entries[at];
                const char* name = entries.data() + at + 1;
                const std::size_t length = std::strlen(name);
                at += length + 2;
                // The name match is exact and case-sensitive on bytes.
                if (length != query.name.size() || std::memcmp(name, query.name.data(), length) != 0) continue;
                if (query.foldersOnly && mark != listedFolderMark) continue;
                // appendIfNameable drops paths that are not valid UTF-8.
                appendIfNameable(lines, childPath(folder.path, name));
            }
        }
    }
}

QStringList matchNames(const FileIndexQuery::Walk& walk, const NameQuery& query)
{
    QStringList lines;
    for (const auto& part : walk.parts) matchNames(part, query, lines);
    for (const auto& measured : walk.shared) matchNames(*measured->listing, query, lines);
    // Sorted because the order of parts and shared listings depends on thread timing.
    lines.sort();
    return lines;
}

// When an application was last used: its executables are read only when it runs, so their
// access time tells; a bundle without any falls back to when the bundle itself last changed.
// The bundle folder's own access time is no use: measuring the bundle lists it.
qint64 lastUsedSeconds(const std::string& bundle)
{
    struct stat bundleInfo {};
    // A bundle that cannot be lstat'ed yields 0, which lies before any cutoff after 1970.
    if (::lstat(bundle.c_str(), &bundleInfo) != 0) return 0;
    std::optional<qint64> newest;
    const std::string executables = bundle + "/Contents/MacOS";
    const int fd = FolderAccess::openForReading(AT_FDCWD, executables.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        forEachEntry(fd, [&](const struct dirent64* entry) {
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return;
            // Keeps the newest access time among the regular files directly in Contents/MacOS;
            // value_or seeds the first one.
            newest = std::max<qint64>(newest.value_or(info.st_atim.tv_sec), info.st_atim.tv_sec);
        });
        ::close(fd);
    }
    return newest.value_or(bundleInfo.st_mtim.tv_sec);
}

bool isApplicationBundleName(const char* name)
{
    const std::size_t length = std::strlen(name);
    // The suffix test ignores case, so "Foo.APP" counts; a name must have at least one byte before
    // ".app".
    return length > 4 && ::strcasecmp(name + length - 4, ".app") == 0;
}

FileIndexResult searchApplications(const std::string& scope, const ApplicationQuery& query, std::stop_token stop)
{
    FileIndexResult result;
    const std::optional<dev_t> device = deviceOf(scope);
    if (!device) return result;
    // A single-threaded depth-first walk over a stack of folders, with no unwalked names and no
    // shared listings.
    std::vector<std::string> pending{scope};
    std::vector<std::string> found;
    const std::unordered_set<std::string> mounts = FolderAccess::mountPointsBelow(scope);
    while (!pending.empty()) {
        // A stop is checked before each folder; what was found so far is dropped and the answer is
        // status 1.
        if (stop.stop_requested()) return {1, {}};
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const int fd = openFolder(folder, *device, folder == scope);
        if (fd < 0) continue;
        forEachEntry(fd, [&](const struct dirent64* entry) {
            // Only visible folders matter here: plain files can never match, and hidden folders
            // are not searched.
            if (entry->d_name[0] == '.' || !isFolderEntry(fd, entry)) return;
            const std::string path = childPath(folder, entry->d_name);
            if (mounts.contains(path)) return;
            // A bundle is one item: what lies inside it is not searched.
            if (isApplicationBundleName(entry->d_name)) {
                // The test is strictly before the cutoff: a bundle last used exactly at usedBefore
                // is left out.
                if (lastUsedSeconds(path) < query.usedBefore) found.push_back(path);
            } else {
                pending.push_back(path);
            }
        });
        ::close(fd);
    }
    for (const std::string& path : found) appendIfNameable(result.lines, path);
    result.lines.sort();
    return result;
}

}  // namespace

FileIndexQuery::FileIndexQuery(QStringList unwalkedFolderNames) : unwalkedFolderNames_(std::move(unwalkedFolderNames))
{
}

FileIndexQuery::~FileIndexQuery() = default;

int FileIndexQuery::walkCount() const
{
    std::lock_guard lock(mutex_);
    return walks_;
}

std::size_t FileIndexQuery::foldersListedByLatestWalk() const
{
    std::shared_ptr<Cached> cached;
    {
        std::lock_guard lock(mutex_);
        cached = cached_;
    }
    // walk.get() blocks until the latest walk's promise is set.
    return cached ? cached->walk.get()->listedHere : 0;
}

std::shared_ptr<const FileIndexQuery::Walk> FileIndexQuery::walkFor(const QString& scope, const QDateTime& scanTime,
                                                                    std::stop_token stop, SharedWalks* walks,
                                                                    bool waitForOthers) const
{
    std::promise<std::shared_ptr<const Walk>> promise;
    {
        std::unique_lock lock(mutex_);
        // Only the latest key is kept; a query with any other scope, scan time or stop token
        // replaces it and starts a new walk.
        if (cached_ && cached_->scope == scope && cached_->scanTime == scanTime && cached_->stop == stop) {
            // walkAhead passes false, so it returns at once when the walk is already made or being
            // made.
            if (!waitForOthers) return nullptr;
            const auto walk = cached_->walk;
            // Waiting outside the lock lets the walk's owner finish it.
            lock.unlock();
            return walk.get();
        }
        // cached_ is published under the lock before walking, so a concurrent caller with the same
        // key waits on the future instead of starting a second walk.
        cached_ = std::make_shared<Cached>(Cached{scope, scanTime, stop, promise.get_future().share()});
        ++walks_;
    }
    std::unordered_set<std::string> unwalked;
    // The names are turned into file-system bytes to compare with raw entry names.
    for (const QString& name : unwalkedFolderNames_) unwalked.insert(QFile::encodeName(name).toStdString());
    std::shared_ptr<const Walk> walk = ParallelWalk(std::move(unwalked), stop, walks).run(scopeBytes(scope));
    promise.set_value(walk);
    return walk;
}

void FileIndexQuery::walkAhead(const QString& scope, const QDateTime& scanTime, std::stop_token stop,
                               SharedWalks* walks) const
{
    walkFor(scope, scanTime, std::move(stop), walks, false);
}

FileIndexResult FileIndexQuery::search(const QString& scope, const QString& queryText, const QDateTime& scanTime,
                                       std::stop_token stop, SharedWalks* walks) const
{
    // Application queries are tried first and ignore scanTime, the cache and walks.
    if (const auto query = parseApplicationQuery(queryText)) return searchApplications(scopeBytes(scope), *query, stop);
    const auto query = parseNameQuery(queryText);
    if (!query) return {1, {}};
    const auto walk = walkFor(scope, scanTime, stop, walks);
    // A stopped walk answers status 1 even when part of the scope was listed.
    if (walk->stopped) return {1, {}};
    return {0, matchNames(*walk, *query)};
}

}  // namespace vessa
