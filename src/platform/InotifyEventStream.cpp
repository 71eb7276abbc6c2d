#include "platform/InotifyEventStream.h"

#include "platform/FolderAccess.h"
#include "platform/RootFolder.h"
#include "platform/SerialQueue.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa {
namespace {

// What counts as a change: entries appearing, going, being written or changing their metadata.
constexpr std::uint32_t changeMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// Folders only, never through a link, and no events for names already unlinked.
constexpr std::uint32_t watchFlags = IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// What a folder above a missing root is watched for: the way down to the root appearing.
constexpr std::uint32_t anchorMask = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD;

std::string join(const std::string& folder, const char* name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

bool isWithin(const std::string& path, const std::string& top)
{
    if (path == top) return true;
    const std::string prefix = top.back() == '/' ? top : top + '/';
    return path.compare(0, prefix.size(), prefix) == 0;
}

std::chrono::steady_clock::duration latencyDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) return {};
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

struct InotifyEventStream::Core : std::enable_shared_from_this<Core> {
    struct Watch {
        std::string path;
        dev_t device = 0;
        bool isRoot = false;
        // Only watched for a missing root appearing below it: nothing in it is reported.
        bool isAnchorOnly = false;
        bool isAnchor = false;
    };
    enum class Added { watched, skipped, limitReached };

    int fd = -1;
    std::vector<std::string> roots;
    std::vector<std::string> ignored;  // never watched, never reported
    std::string home;                  // where a linked root's target must lie
    std::chrono::steady_clock::duration latency{};
    Callback callback;
    Options options;

    // Everything below is touched on the dispatch queue only.
    SerialQueue* queue = nullptr;
    SerialQueue::SourceID sourceID = 0;
    SerialQueue::SourceID timerID = 0;
    bool running = false;
    std::unordered_map<int, Watch> watches;
    std::vector<std::string> pending;
    std::unordered_set<std::string> pendingSet;
    std::optional<std::chrono::steady_clock::time_point> lastDelivery;

    std::atomic<bool> limitReached{false};
    std::atomic<bool> rootRefused{false};
    std::atomic<bool> failed{false};
    std::atomic<std::size_t> watchCount{0};

    ~Core() { closeDescriptor(); }

    void closeDescriptor()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
        watches.clear();
        watchCount = 0;
    }

    void note(const std::string& folder)
    {
        if (pendingSet.insert(folder).second) pending.push_back(folder);
    }

    bool isIgnored(const std::string& path) const
    {
        return std::any_of(ignored.begin(), ignored.end(), [&path](const std::string& top) { return isWithin(path, top); });
    }

    Added addWatch(const std::string& path, dev_t device, bool isRoot, bool followLink = false)
    {
        const std::uint32_t flags = followLink ? (watchFlags & ~std::uint32_t(IN_DONT_FOLLOW)) : watchFlags;
        const std::uint32_t mask = changeMask | flags;
        const int wd = options.addWatch ? options.addWatch(fd, path.c_str(), mask)
                                        : ::inotify_add_watch(fd, path.c_str(), mask);
        if (wd < 0) {
            if (errno != ENOSPC) return Added::skipped;  // gone, unreadable, or not a folder
            if (!limitReached) giveBackShare();
            limitReached = true;
            return Added::limitReached;
        }
        const auto existing = watches.find(wd);
        if (existing == watches.end() && options.watchLimit && watches.size() >= *options.watchLimit) {
            ::inotify_rm_watch(fd, wd);
            limitReached = true;
            return Added::limitReached;
        }
        // A folder reached again (a nested root, a folder moved back) keeps one watch.
        const bool wasRoot = existing != watches.end() && existing->second.isRoot;
        const bool wasAnchor = existing != watches.end() && existing->second.isAnchor;
        watches[wd] = Watch{path, device, isRoot || wasRoot, false, wasAnchor};
        watchCount = watches.size();
        return Added::watched;
    }

    // The allowance ran out under us (other programs hold the rest): a tenth of our watches,
    // the deepest first, goes back so that they can still add theirs, and we stay at what is left.
    void giveBackShare()
    {
        std::vector<std::pair<std::ptrdiff_t, int>> byDepth;  // (depth, descriptor), roots never
        for (const auto& [wd, watch] : watches) {
            if (!watch.isRoot) byDepth.emplace_back(std::count(watch.path.begin(), watch.path.end(), '/'), wd);
        }
        std::sort(byDepth.begin(), byDepth.end(), std::greater<>());
        const std::size_t share = std::min(byDepth.size(), (watches.size() + 9) / 10);
        for (std::size_t i = 0; i < share; ++i) {
            ::inotify_rm_watch(fd, byDepth[i].second);
            watches.erase(byDepth[i].second);
        }
        watchCount = watches.size();
        options.watchLimit = watches.size();
    }

    struct Pending {
        std::string path;
        dev_t device;
        bool isRoot;
        bool followLink = false;  // a root that is a link to a folder on the home's file system
    };

    // Watches the given folders and every folder below them on their own file systems,
    // level by level across all of them, so that when the limit stops the walk the roots and
    // the shallow levels are the ones watched. With reportContents, each folder that already
    // holds entries is reported: they may predate its watch. Returns false when the watch
    // limit stopped the walk.
    bool watchTrees(std::deque<Pending> queue, bool reportContents)
    {
        while (!queue.empty()) {
            const Pending next = std::move(queue.front());
            queue.pop_front();
            const Added added = addWatch(next.path, next.device, next.isRoot, next.followLink);
            if (added == Added::limitReached) return false;
            if (added == Added::skipped) {
                if (next.isRoot) rootRefused = true;
                continue;
            }
            const int folderFd = FolderAccess::openForReading(
                AT_FDCWD, next.path.c_str(), O_RDONLY | O_DIRECTORY | (next.followLink ? 0 : O_NOFOLLOW) | O_CLOEXEC);
            if (folderFd < 0) continue;
            DIR* folder = ::fdopendir(folderFd);
            if (folder == nullptr) {
                ::close(folderFd);
                continue;
            }
            bool hasEntries = false;
            while (const dirent* entry = ::readdir(folder)) {
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                hasEntries = true;
                if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
                struct stat info {};
                if (::fstatat(::dirfd(folder), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                // Links are not followed and other file systems are not entered.
                if (!S_ISDIR(info.st_mode) || info.st_dev != next.device) continue;
                std::string child = join(next.path, name);
                if (isIgnored(child)) continue;
                queue.push_back(Pending{std::move(child), next.device, false});
            }
            ::closedir(folder);
            if (reportContents && hasEntries) note(next.path);
        }
        return true;
    }

    bool watchTree(const std::string& top, dev_t device, bool isRoot, bool reportContents)
    {
        return watchTrees(std::deque<Pending>{Pending{top, device, isRoot}}, reportContents);
    }

    void unwatchTree(const std::string& top)
    {
        for (auto it = watches.begin(); it != watches.end();) {
            if (isWithin(it->second.path, top)) {
                ::inotify_rm_watch(fd, it->first);
                it = watches.erase(it);
            } else {
                ++it;
            }
        }
        watchCount = watches.size();
    }

    // Watches the roots that exist (all of them, or only those not watched yet) and, for each
    // missing one, the nearest folder above it, so that a root made later is watched from
    // then on. With reportContents, a root that appears is reported with what it holds.
    void watchRoots(bool onlyUnwatched = false, bool reportContents = false)
    {
        std::unordered_set<std::string> watchedRoots;
        if (onlyUnwatched) {
            for (const auto& [wd, watch] : watches) {
                if (watch.isRoot) watchedRoots.insert(watch.path);
            }
        }
        std::deque<Pending> queue;
        for (const std::string& root : roots) {
            if (watchedRoots.contains(root)) continue;
            bool isLink = false;
            auto device = RootFolder::device(root.c_str(), home.empty() ? nullptr : home.c_str(), &isLink);
            if (!device) {
                if (!anchorAbove(root)) continue;
                device = RootFolder::device(root.c_str(), home.empty() ? nullptr : home.c_str(), &isLink);
                if (!device) continue;
            }
            if (reportContents) note(root);
            queue.push_back(Pending{root, *device, true, isLink});
        }
        watchTrees(std::move(queue), reportContents);
    }

    // Watches the nearest folder above a missing root for the way down to it appearing. A
    // folder on that way may appear between looking and watching, unseen by the new watch:
    // after each watch the next folder down is looked at again and, once there, anchored in
    // its turn. True when the root itself is there now.
    bool anchorAbove(const std::string& root)
    {
        for (int attempt = 0; attempt < 256; ++attempt) {
            std::string folder = root;
            std::string next;  // the missing folder just below `folder` on the way to the root
            struct stat info {};
            bool found = false;
            while (!found && folder.size() > 1) {
                next = folder;
                const auto slash = folder.find_last_of('/');
                folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
                found = ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (!found) return false;
            const int wd = options.addWatch ? options.addWatch(fd, folder.c_str(), anchorMask)
                                            : ::inotify_add_watch(fd, folder.c_str(), anchorMask);
            if (wd < 0) return false;
            const auto existing = watches.find(wd);
            if (existing != watches.end()) {
                existing->second.isAnchor = true;
            } else {
                watches[wd] = Watch{folder, info.st_dev, false, true, true};
                watchCount = watches.size();
            }
            struct stat nextInfo {};
            if (::lstat(next.c_str(), &nextInfo) != 0) return false;  // the new watch will see it come
            if (next == root) return true;
            if (!S_ISDIR(nextInfo.st_mode)) return false;
        }
        return false;
    }

    // A folder made at or above a root that may not be watched yet.
    bool leadsToARoot(const std::string& folder) const
    {
        return std::any_of(roots.begin(), roots.end(), [&folder](const std::string& root) { return isWithin(root, folder); });
    }

    void discardQueuedEvents()
    {
        alignas(inotify_event) char buffer[16 * 1024];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    }

    void handle(const inotify_event& event, bool& overflow, bool& rearm)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            overflow = true;
            return;
        }
        const auto found = watches.find(event.wd);
        if (event.mask & IN_IGNORED) {
            if (found != watches.end()) {
                // A root or a folder above a missing one went: watch for it coming back.
                if (found->second.isRoot || found->second.isAnchor) rearm = true;
                watches.erase(found);
            }
            watchCount = watches.size();
            return;
        }
        if (found == watches.end()) return;
        const Watch watch = found->second;  // the map may change below
        if (event.len > 0 && event.name[0] != '\0') {
            const std::string child = join(watch.path, event.name);
            // Our own folders, their creation included, are never the user's changes.
            if (isIgnored(child)) return;
            if ((event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)) && leadsToARoot(child)) rearm = true;
            if (watch.isAnchorOnly) return;
            // Something in the folder changed: the folder is what gets reported.
            note(watch.path);
            if ((event.mask & IN_ISDIR) == 0) return;
            if (event.mask & IN_MOVED_FROM) unwatchTree(child);
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                struct stat info {};
                if (::lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == watch.device) {
                    watchTree(child, watch.device, false, true);
                }
            }
            return;
        }
        // The folder itself went away or moved: its parent's event covers it, except for a
        // root, whose parent is not watched.
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (watch.isRoot) note(watch.path);
            if (event.mask & IN_MOVE_SELF) {
                unwatchTree(watch.path);
                if (watch.isRoot || watch.isAnchor) rearm = true;
            }
        }
    }

    void readEvents()
    {
        if (!running) return;
        alignas(inotify_event) char buffer[64 * 1024];
        bool overflow = false;
        bool rearm = false;
        // A bounded number of reads per wake-up, so a steady flood still gets delivered.
        for (int reads = 0; reads < 64; ++reads) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR) continue;
            if (length < 0 && errno != EAGAIN) failed = true;
            if (length <= 0) break;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                handle(*event, overflow, rearm);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        if (overflow) {
            // Events were lost: every root may have changed, and folders made meanwhile
            // need their watches.
            for (const std::string& root : roots) note(root);
            watchRoots();
        } else if (rearm) {
            watchRoots(true, true);
        }
        scheduleDelivery();
    }

    void scheduleDelivery()
    {
        if (!running || pending.empty() || timerID != 0 || queue == nullptr) return;
        const auto now = std::chrono::steady_clock::now();
        if (!lastDelivery || now - *lastDelivery >= latency) {
            deliver();
            return;
        }
        std::weak_ptr<Core> weak = weak_from_this();
        timerID = queue->after(*lastDelivery + latency - now, [weak] {
            if (const auto core = weak.lock()) {
                core->timerID = 0;
                core->deliver();
            }
        });
    }

    void deliver()
    {
        if (!running || pending.empty()) return;
        QStringList batch;
        batch.reserve(qsizetype(pending.size()));
        for (const std::string& path : pending) batch.append(QFile::decodeName(QByteArray::fromStdString(path)));
        pending.clear();
        pendingSet.clear();
        lastDelivery = std::chrono::steady_clock::now();
        // The callback may release the stream; this core stays until the callback returns.
        const auto keep = shared_from_this();
        if (callback) callback(batch);
    }

    void halt()
    {
        running = false;
        if (queue != nullptr) {
            if (sourceID != 0) queue->removeSource(sourceID);
            if (timerID != 0) queue->cancelTimer(timerID);
        }
        sourceID = 0;
        timerID = 0;
        pending.clear();
        pendingSet.clear();
        for (const auto& [wd, watch] : watches) ::inotify_rm_watch(fd, wd);
        watches.clear();
        watchCount = 0;
    }
};

InotifyEventStream::InotifyEventStream(std::shared_ptr<Core> core) : core_(std::move(core)) {}

namespace {

// A positive count read from a kernel setting, or nothing.
std::optional<std::size_t> readAllowance(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    const qlonglong allowance = file.read(32).trimmed().toLongLong(&ok);
    if (!ok || allowance <= 0) return std::nullopt;
    return static_cast<std::size_t>(allowance);
}

}  // namespace

std::size_t InotifyEventStream::defaultWatchLimit(const QString& maxUserWatchesFile,
                                                  const QString& namespaceWatchesFile)
{
    constexpr std::size_t whenUnknown = 8192;  // the kernel's long-standing default
    const auto user = readAllowance(maxUserWatchesFile);
    const auto inNamespace = readAllowance(namespaceWatchesFile);
    std::size_t allowance = whenUnknown;
    if (user && inNamespace) {
        allowance = std::min(*user, *inNamespace);
    } else if (user || inNamespace) {
        allowance = user ? *user : *inNamespace;
    }
    return std::max<std::size_t>(1, allowance / 4);
}

std::unique_ptr<InotifyEventStream> InotifyEventStream::create(const QStringList& paths, double latency,
                                                               Callback callback, Options options)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    auto core = std::make_shared<Core>();
    core->fd = fd;
    core->latency = latencyDuration(latency);
    core->callback = std::move(callback);
    core->options = options;
    // Watches are a per-user allowance shared with editors and sync clients: take a quarter.
    if (!core->options.watchLimit) core->options.watchLimit = defaultWatchLimit();
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        core->roots.push_back(QFile::encodeName(QDir::cleanPath(path)).toStdString());
    }
    if (!core->options.homeFolder.isEmpty())
        core->home = QFile::encodeName(QDir::cleanPath(core->options.homeFolder)).toStdString();
    return std::unique_ptr<InotifyEventStream>(new InotifyEventStream(std::move(core)));
}

FileEventStreamFactory InotifyEventStream::factory(Options options)
{
    return [options](const QStringList& paths, double latency, Callback callback) -> std::unique_ptr<FileEventStream> {
        return create(paths, latency, std::move(callback), options);
    };
}

InotifyEventStream::~InotifyEventStream()
{
    core_->halt();
    core_->queue = nullptr;
    core_->closeDescriptor();
}

void InotifyEventStream::setDispatchQueue(SerialQueue* queue)
{
    core_->queue = queue;
}

bool InotifyEventStream::start()
{
    Core& core = *core_;
    if (core.queue == nullptr || core.fd < 0) return false;
    if (core.running) return true;
    // Only what happens from now on is reported: leftovers of an earlier run are dropped.
    core.discardQueuedEvents();
    core.running = true;
    core.lastDelivery.reset();
    core.watchRoots();
    std::weak_ptr<Core> weak = core_;
    core.sourceID = core.queue->addReadSource(core.fd, [weak] {
        if (const auto alive = weak.lock()) alive->readEvents();
    });
    return true;
}

void InotifyEventStream::stop()
{
    core_->halt();
}

void InotifyEventStream::invalidate()
{
    core_->halt();
    core_->queue = nullptr;
}

bool InotifyEventStream::watchLimitReached() const
{
    return core_->limitReached;
}

bool InotifyEventStream::seesEverything() const
{
    return !core_->limitReached && !core_->rootRefused && !core_->failed;
}

void InotifyEventStream::setIgnoredPaths(const QStringList& paths)
{
    core_->ignored.clear();
    for (const QString& path : paths) {
        if (!path.isEmpty()) core_->ignored.push_back(QFile::encodeName(QDir::cleanPath(path)).toStdString());
    }
}

std::size_t InotifyEventStream::watchCount() const
{
    return core_->watchCount;
}

}  // namespace vessa
