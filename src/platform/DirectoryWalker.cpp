#include "platform/DirectoryWalker.h"

#include "platform/FolderAccess.h"
#include "platform/WorkPool.h"

#include <QFile>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vessa {

namespace {

constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr size_t entryBufferSize = 64 * 1024;
constexpr unsigned entryFields = STATX_TYPE | STATX_MODE | STATX_INO | STATX_NLINK | STATX_BLOCKS;

// An open folder; its descriptor stays open while subfolders still have to be opened from it.
struct OpenFolder {
    explicit OpenFolder(int descriptor) : fd(descriptor) {}
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder() { ::close(fd); }
    int fd;
};

// Where one thread reads folder entries. Left unfilled: the kernel writes what is read, and
// clearing 64 KiB for every walk and helper showed in the scan's profile.
struct EntryBuffer {
    EntryBuffer() : bytes(std::make_unique_for_overwrite<char[]>(entryBufferSize)) {}
    char* data() const { return bytes.get(); }
    static constexpr size_t size() { return entryBufferSize; }
    std::unique_ptr<char[]> bytes;
};

// A folder inside the walk that is measured on its own too, and the one around it, if any.
struct Inside;

// A folder still to walk. path is set only where the folder's listing is written down; inside
// is the innermost folder around it that is measured on its own.
struct Job {
    std::shared_ptr<OpenFolder> parent;
    std::string name;
    std::string path;
    std::shared_ptr<Inside> inside;
};

// A subfolder found in a folder, with its path where its listing is to be written down.
struct Subfolder {
    std::string name;
    std::string path;
    std::shared_ptr<Inside> inside;
};

// Hard-linked files seen so far, with how many of their links were met; split so that threads
// rarely wait on each other. Only files with more than one link are kept.
class SeenLinks {
public:
    // Counts one link of the file; true when it is the file's first.
    bool sighted(const struct statx& status)
    {
        Shard& shard = shards_[static_cast<size_t>(status.stx_ino) % shardCount];
        std::lock_guard lock(shard.mutex);
        auto [at, first] = shard.files.try_emplace(status.stx_ino, Seen{});
        if (first) at->second = Seen{static_cast<qint64>(status.stx_blocks) * 512, status.stx_nlink, 0};
        ++at->second.links;
        return first;
    }

    // Once the walk has ended.
    LinkedFiles files(dev_t device) const
    {
        std::vector<LinkedFile> files;
        for (const Shard& shard : shards_) {
            for (const auto& [inode, seen] : shard.files) {
                files.push_back(LinkedFile{static_cast<quint64>(device), static_cast<quint64>(inode), seen.bytes,
                                           seen.linkCount, seen.links});
            }
        }
        return LinkedFiles(std::move(files));
    }

private:
    struct Seen {
        qint64 bytes = 0;
        quint32 linkCount = 0;
        quint32 links = 0;
    };
    static constexpr size_t shardCount = 64;
    struct Shard {
        std::mutex mutex;
        std::unordered_map<ino_t, Seen> files;
    };
    Shard shards_[shardCount];
};

struct Inside {
    std::string path;
    std::atomic<qint64> bytes{0};
    SeenLinks seen;
    std::shared_ptr<Inside> outer;
};

class Walk {
public:
    Walk(const DirectoryWalker::Options& options, std::stop_token stop, dev_t device, DirectoryWalker::Listing* listing)
        : options_(options), stop_(std::move(stop)), device_(device), listing_(listing)
    {
        maxThreads_ = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    }

    // Walks below the open top folder on the calling thread and the helpers it starts.
    std::optional<DirectoryWalker::Walked> run(int topFd, const std::string& topPath)
    {
        EntryBuffer buffer;
        {
            std::lock_guard lock(mutex_);
            pending_ = 1;
        }
        if (auto next = walkFrom(topFd, listing_ ? topPath : std::string(), nullptr, buffer))
            walk(std::move(*next), buffer);
        finishedOne();
        work(buffer);

        std::vector<std::shared_ptr<WorkPiece>> helpers;
        {
            std::lock_guard lock(mutex_);
            helpers.swap(helpers_);
        }
        // A helper no pool thread took up has nothing left to do; the others borrow this walk.
        for (auto& helper : helpers) {
            if (!helper->drop()) helper->join();
        }
        if (cancelled_.load()) return std::nullopt;
        if (listing_) {
            for (const auto& inside : insides_) {
                listing_->insideSums.emplace_back(
                    inside->path, DirectoryWalker::Walked{inside->bytes.load(), inside->seen.files(device_)});
            }
        }
        return DirectoryWalker::Walked{total_.load(), seen_.files(device_)};
    }

private:
    void work(EntryBuffer& buffer)
    {
        while (auto job = next()) {
            walk(std::move(*job), buffer);
            finishedOne();
        }
    }

    std::optional<Job> next()
    {
        std::unique_lock lock(mutex_);
        ++idle_;
        wake_.wait(lock, [&] { return !queue_.empty() || pending_ == 0 || cancelled_.load(); });
        --idle_;
        if (queue_.empty() || cancelled_.load()) return std::nullopt;
        Job job = std::move(queue_.back());
        queue_.pop_back();
        return job;
    }

    void finishedOne()
    {
        std::lock_guard lock(mutex_);
        if (--pending_ == 0) wake_.notify_all();
    }

    void cancel()
    {
        std::lock_guard lock(mutex_);
        cancelled_.store(true);
        pending_ -= static_cast<qint64>(queue_.size());
        queue_.clear();
        wake_.notify_all();
    }

    // Queues the subfolders; the last one found is kept for the calling thread.
    std::optional<Job> share(const std::shared_ptr<OpenFolder>& folder, std::vector<Subfolder>& names)
    {
        if (names.empty()) return std::nullopt;
        Job kept{folder, std::move(names.back().name), std::move(names.back().path), std::move(names.back().inside)};
        names.pop_back();
        if (names.empty()) return kept;

        std::lock_guard lock(mutex_);
        if (cancelled_.load()) return std::nullopt;
        for (auto& name : names) {
            queue_.push_back(Job{folder, std::move(name.name), std::move(name.path), std::move(name.inside)});
        }
        pending_ += static_cast<qint64>(names.size());
        // Helpers come from the process's pool, and only while one of its threads is free: a
        // walk among many (a scan's sizings) then costs no thread of its own.
        if (queue_.size() > static_cast<size_t>(idle_) && helpers_.size() + 1 < maxThreads_ &&
            WorkPool::shared().hasIdleThread()) {
            helpers_.push_back(WorkPiece::start(WorkPool::shared(), [this] {
                EntryBuffer buffer;
                work(buffer);
            }));
        }
        if (names.size() == 1) {
            wake_.notify_one();
        } else {
            wake_.notify_all();
        }
        return kept;
    }

    void walk(Job job, EntryBuffer& buffer)
    {
        for (;;) {
            const int fd = FolderAccess::openForReading(job.parent->fd, job.name.c_str(), folderOpenFlags);
            job.parent.reset();
            // An unreadable folder is passed over; its own blocks were counted from its parent.
            if (fd < 0) return;
            auto next = walkFrom(fd, job.path, job.inside, buffer);
            if (!next) return;
            job = std::move(*next);
        }
    }

    // Counts one folder's entries and returns a subfolder for the caller to go on with. With a
    // path, the folder's listing is written down too; what it holds also counts for every
    // folder around it that is measured on its own (inside and those around that).
    std::optional<Job> walkFrom(int fd, const std::string& path, const std::shared_ptr<Inside>& inside,
                                EntryBuffer& buffer)
    {
        auto folder = std::make_shared<OpenFolder>(fd);
        if (stop_.stop_requested()) {
            cancel();
            return std::nullopt;
        }
        if (cancelled_.load(std::memory_order_relaxed)) return std::nullopt;

        qint64 bytes = 0;
        std::vector<Subfolder> subfolders;
        const bool listing = !path.empty();
        std::string entries;
        std::vector<std::pair<Inside*, qint64>> around;  // the folders measured on their own around this one
        for (Inside* at = inside.get(); at != nullptr; at = at->outer.get()) around.emplace_back(at, 0);
        const auto countAround = [this, &around](const struct statx& status, bool isFolder) {
            const bool once = !isFolder && options_.countEachInodeOnce && status.stx_nlink > 1;
            for (auto& [at, sum] : around) {
                if (once && !at->seen.sighted(status)) continue;
                sum += static_cast<qint64>(status.stx_blocks) * 512;
            }
        };
        for (;;) {
            const ssize_t filled = ::getdents64(fd, buffer.data(), buffer.size());
            if (filled <= 0) break;
            // A folder of very many entries is not read to its end once the walk is stopped.
            if (stop_.stop_requested()) {
                cancel();
                return std::nullopt;
            }
            for (ssize_t offset = 0; offset < filled;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                if (!options_.includeHidden && name[0] == '.') continue;

                struct statx status;
                if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, entryFields, &status) != 0) {
                    // Not counted, nor entered; the index still names it, as its listing does.
                    if (listing && name[0] != '.') note(entries, entry->d_type == DT_DIR, name);
                    continue;
                }
                if (S_ISDIR(status.stx_mode)) {
                    // What is mounted inside (another file system, or a bind mount of this one)
                    // is not part of this folder's size.
                    if (makedev(status.stx_dev_major, status.stx_dev_minor) != device_) continue;
                    const bool mountRoot = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
                                               ? (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
                                               : FolderAccess::isMountRoot(fd, name, device_);
                    if (mountRoot) continue;
                    if (options_.countFolders) {
                        bytes += static_cast<qint64>(status.stx_blocks) * 512;
                        countAround(status, true);
                    }
                    // Hidden folders and those the index does not enter are walked, not listed.
                    if (listing && name[0] != '.') {
                        note(entries, true, name);
                        if (listing_->unentered == nullptr || !listing_->unentered->contains(name)) {
                            std::string child = path.back() == '/' ? path + name : path + '/' + name;
                            std::shared_ptr<Inside> within = inside;
                            if (listing_->measuredInside && listing_->measuredInside(path, name)) {
                                within = measuredOnItsOwn(child, status, inside);
                            }
                            subfolders.push_back(Subfolder{name, std::move(child), std::move(within)});
                            continue;
                        }
                    }
                    subfolders.push_back(Subfolder{name, {}, inside});
                    continue;
                }
                if (listing && name[0] != '.') note(entries, false, name);
                if (!around.empty()) countAround(status, false);
                if (options_.countEachInodeOnce && status.stx_nlink > 1 && !seen_.sighted(status)) {
                    continue;
                }
                bytes += static_cast<qint64>(status.stx_blocks) * 512;
            }
        }
        total_.fetch_add(bytes, std::memory_order_relaxed);
        for (const auto& [at, sum] : around) at->bytes.fetch_add(sum, std::memory_order_relaxed);
        if (!entries.empty()) {
            std::lock_guard lock(listingMutex_);
            listing_->folders.push_back(ListedFolder{path, std::move(entries)});
        }
        return share(folder, subfolders);
    }

    // A folder measured on its own: it starts with its own blocks, as its own walk would.
    std::shared_ptr<Inside> measuredOnItsOwn(std::string path, const struct statx& status,
                                             std::shared_ptr<Inside> outer)
    {
        auto inside = std::make_shared<Inside>();
        inside->path = std::move(path);
        if (options_.countFolders) inside->bytes = static_cast<qint64>(status.stx_blocks) * 512;
        inside->outer = std::move(outer);
        std::lock_guard lock(listingMutex_);
        insides_.push_back(inside);
        return inside;
    }

    static void note(std::string& entries, bool isFolder, const char* name)
    {
        entries += isFolder ? listedFolderMark : listedOtherMark;
        entries += name;
        entries += '\0';
    }

    const DirectoryWalker::Options options_;
    const std::stop_token stop_;
    const dev_t device_;
    size_t maxThreads_ = 1;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Job> queue_;  // taken from the back: the walk goes deep first, so few folders stay open
    qint64 pending_ = 0;      // folders queued or being walked
    int idle_ = 0;
    std::vector<std::shared_ptr<WorkPiece>> helpers_;

    DirectoryWalker::Listing* const listing_;
    std::mutex listingMutex_;
    std::vector<std::shared_ptr<Inside>> insides_;

    std::atomic<bool> cancelled_{false};
    std::atomic<qint64> total_{0};
    SeenLinks seen_;
};

}  // namespace

std::optional<qint64> DirectoryWalker::allocatedSize(const QString& path, std::stop_token stop) const
{
    return allocatedSize(QFile::encodeName(path), std::move(stop));
}

std::optional<qint64> DirectoryWalker::usage(const QByteArray& encodedPath, std::stop_token stop) const
{
    struct stat status;
    if (encodedPath.isEmpty() || encodedPath.contains('\0') || ::lstat(encodedPath.constData(), &status) != 0)
        return std::nullopt;
    if (!S_ISDIR(status.st_mode)) return static_cast<qint64>(status.st_blocks) * 512;
    return allocatedSize(encodedPath, std::move(stop));
}

std::optional<qint64> DirectoryWalker::allocatedSize(const QByteArray& encoded, std::stop_token stop) const
{
    return allocatedSize(encoded, std::move(stop), nullptr);
}

std::optional<qint64> DirectoryWalker::allocatedSize(const QByteArray& encoded, std::stop_token stop,
                                                     Listing* listing) const
{
    const std::optional<Walked> walked = walk(encoded, std::move(stop), listing);
    if (!walked) return std::nullopt;
    return walked->bytes;
}

std::optional<DirectoryWalker::Walked> DirectoryWalker::walk(const QByteArray& encoded, std::stop_token stop,
                                                             Listing* listing) const
{
    if (stop.stop_requested()) return std::nullopt;
    if (encoded.isEmpty() || encoded.contains('\0')) return std::nullopt;
    const int fd = FolderAccess::openForReading(AT_FDCWD, encoded.constData(), folderOpenFlags);
    if (fd < 0) return std::nullopt;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    Walk walk(options_, std::move(stop), status.st_dev, listing);
    std::string top = encoded.toStdString();
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    std::optional<Walked> walked = walk.run(fd, top);
    if (walked && options_.countFolders) walked->bytes += static_cast<qint64>(status.st_blocks) * 512;
    return walked;
}

}  // namespace vessa
