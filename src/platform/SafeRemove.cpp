#include "platform/SafeRemove.h"

#include "platform/FolderAccess.h"
#include "platform/WorkPool.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::SafeRemove {

namespace {

// Each level holds a descriptor and a stack frame; far below any real tree, far above the stack.
constexpr int maxDepth = 4096;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }

    int get() const { return fd_; }
    void close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

qint64 blocksOf(const struct stat& info)
{
    return qint64(info.st_blocks) * 512;
}

// The files with more than one link that a removal has met. Their blocks leave the disk only
// with the last link, and another branch of the same removal may be the one to remove it: the
// one that sees the count fall to nothing claims the blocks, once.
class SharedFiles {
public:
    bool knows(const struct stat& seen)
    {
        if (!any_.load(std::memory_order_acquire)) return false;
        std::lock_guard lock(mutex_);
        return seen_.contains({seen.st_dev, seen.st_ino});
    }
    // Called before the link goes, so that a branch that then finds one link left knows of it.
    void note(const struct stat& seen)
    {
        std::lock_guard lock(mutex_);
        seen_.insert({seen.st_dev, seen.st_ino});
        any_.store(true, std::memory_order_release);
    }
    bool claim(const struct stat& gone)
    {
        std::lock_guard lock(mutex_);
        return counted_.insert({gone.st_dev, gone.st_ino}).second;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> any_{false};
    std::set<std::pair<dev_t, ino_t>> seen_;
    std::set<std::pair<dev_t, ino_t>> counted_;
};

class Removal {
public:
    explicit Removal(dev_t device, std::shared_ptr<SharedFiles> shared = std::make_shared<SharedFiles>())
        : device_(device), user_(::geteuid()), shared_(std::move(shared))
    {
    }

    std::vector<Failure> failures;
    qint64 freedBytes = 0;

    void fail(const std::string& path, int error)
    {
        failures.push_back(Failure{QFile::decodeName(QByteArray::fromStdString(path)), error, describe(error)});
    }

    // Removes the entry `name` of parentFd that is no folder, which fstatat described as `seen`:
    // 0 when it went, else why not. Links are removed as links: their targets are not ours to free.
    int removeFile(int parentFd, const char* name, const struct stat& seen)
    {
        if (seen.st_nlink <= 1 && !shared_->knows(seen)) {
            if (::unlinkat(parentFd, name, 0) != 0) return errno;
            freedBytes += blocksOf(seen);
            return 0;
        }
        // Another link may keep the blocks on disk: the count left once this link is gone says.
        shared_->note(seen);
        Descriptor held(::openat(parentFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (::unlinkat(parentFd, name, 0) != 0) return errno;
        struct stat after {};
        if (held.get() >= 0 && ::fstat(held.get(), &after) == 0 && after.st_nlink == 0 && after.st_dev == seen.st_dev &&
            after.st_ino == seen.st_ino && shared_->claim(after))
            freedBytes += blocksOf(after);
        return 0;
    }

    // Removes the folder `name` of parentFd, which fstatat described as `seen`. True when it is gone.
    bool removeFolder(int parentFd, const char* name, const struct stat& seen, const std::string& path, int depth)
    {
        if (seen.st_dev != device_) {
            fail(path, otherFileSystem);
            return false;
        }
        // A bind mount shares the device number; emptying it would empty the folder it shows.
        if (FolderAccess::isMountRoot(parentFd, name, device_)) {
            fail(path, mountPoint);
            return false;
        }
        if (depth > maxDepth) {
            fail(path, nestedTooDeeply);
            return false;
        }
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(parentFd, name, flags);
        if (fd < 0 && errno == EACCES && seen.st_uid == user_) {
            // A folder of ours without read or search permission cannot be emptied until it has them.
            if (::fchmodat(parentFd, name, (seen.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
                fd = ::openat(parentFd, name, flags);
            else
                errno = EACCES;
        }
        if (fd < 0) {
            fail(path, errno);
            return false;
        }
        Descriptor folder(fd);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            fail(path, errno);
            return false;
        }
        if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
            fail(path, changedWhileRemoving);
            return false;
        }
        if (opened.st_uid == user_ && (opened.st_mode & S_IRWXU) != S_IRWXU) {
            // Some tools (Go's module cache) make their folders read-only; ours to open up again.
            ::fchmod(fd, (opened.st_mode & 07777) | S_IRWXU);
        }

        std::vector<std::string> names;
        if (!listNames(fd, names)) {
            fail(path, errno);
            return false;
        }
        bool emptied = true;
        // Subfolders go to idle pool threads while this thread goes on; the unlink cost of a
        // large tree is then shared. Each branch keeps its own failures, told in listing order.
        std::deque<Branch> branches;
        for (const std::string& entry : names) {
            const std::string entryPath = path + '/' + entry;
            struct stat st {};
            if (::fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;  // gone already: nothing left to do for it
                fail(entryPath, errno);
                emptied = false;
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (WorkPool::shared().hasIdleThread()) {
                    Branch& branch = branches.emplace_back(device_, shared_);
                    branch.piece = WorkPiece::start(
                        WorkPool::shared(), [&branch, fd, entry, st, entryPath, depth] {
                            branch.gone = branch.removal->removeFolder(fd, entry.c_str(), st, entryPath, depth + 1);
                        });
                } else if (!removeFolder(fd, entry.c_str(), st, entryPath, depth + 1)) {
                    emptied = false;
                }
            } else if (const int error = removeFile(fd, entry.c_str(), st); error != 0 && error != ENOENT) {
                fail(entryPath, error);
                emptied = false;
            }
        }
        for (Branch& branch : branches) {
            branch.piece->join();
            if (!branch.gone) emptied = false;
            freedBytes += branch.removal->freedBytes;
            for (Failure& failure : branch.removal->failures) failures.push_back(std::move(failure));
        }
        folder.close();
        if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0) {
            // A folder left non-empty by a failure already reported needs no second report.
            if (emptied || errno != ENOTEMPTY) fail(path, errno);
            return false;
        }
        freedBytes += blocksOf(opened);
        return true;
    }

private:
    static bool listNames(int fd, std::vector<std::string>& names)
    {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return false;
        DIR* dir = ::fdopendir(copy);
        if (!dir) {
            const int saved = errno;
            ::close(copy);
            errno = saved;
            return false;
        }
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const char* n = entry->d_name;
            if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0) names.emplace_back(n);
            errno = 0;
        }
        const int saved = errno;
        ::closedir(dir);
        errno = saved;
        return saved == 0;
    }

    struct Branch {
        Branch(dev_t device, std::shared_ptr<SharedFiles> shared)
            : removal(std::make_unique<Removal>(device, std::move(shared)))
        {
        }
        std::unique_ptr<Removal> removal;  // the class is not complete here
        std::shared_ptr<WorkPiece> piece;
        bool gone = false;
    };

    dev_t device_;
    uid_t user_;
    std::shared_ptr<SharedFiles> shared_;
};

}  // namespace

namespace {

// Why opening name without following a link failed: a link there is told as such.
int whyNotOpened(int dirfd, const char* name, int error)
{
    if (error != ENOTDIR && error != ELOOP) return error;
    struct stat info {};
    if (::fstatat(dirfd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) return linkOnTheWay;
    return error;
}

// Opens the folder at parentPath. Below root, which is trusted and may itself be reached
// through a link, every folder on the way is opened without following a link and only when
// no mount lies there, so neither a planted link nor a bind mount can lead the removal out of
// root. Without a root, only the last folder is opened that way. On failure, *failedAt names
// the folder that could not be opened and *error says why.
int openParent(const std::string& parentPath, const std::string& root, std::string* failedAt, int* error)
{
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    *failedAt = parentPath;
    const bool below = !root.empty() && root != "/" && parentPath.size() >= root.size() &&
                       parentPath.compare(0, root.size(), root) == 0 &&
                       (parentPath.size() == root.size() || parentPath[root.size()] == '/');
    if (!below) {
        const int fd = ::open(parentPath.c_str(), flags | O_NOFOLLOW);
        *error = fd >= 0 ? 0 : whyNotOpened(AT_FDCWD, parentPath.c_str(), errno);
        return fd;
    }
    int fd = ::open(root.c_str(), flags);
    *error = errno;
    std::size_t start = root.size();
    while (fd >= 0 && start < parentPath.size()) {
        const std::size_t end = parentPath.find('/', start + 1);
        const std::size_t stop = end == std::string::npos ? parentPath.size() : end;
        const std::string component = parentPath.substr(start + 1, stop - start - 1);
        *failedAt = parentPath.substr(0, stop);
        int next = -1;
        struct stat holder {};
        if (component.empty()) {
            next = ::dup(fd);
            *error = errno;
        } else if (::fstat(fd, &holder) != 0) {
            *error = errno;
        } else if (FolderAccess::isMountRoot(fd, component.c_str(), holder.st_dev)) {
            // Where the check could not look, opening the folder says why.
            next = ::openat(fd, component.c_str(), flags | O_NOFOLLOW);
            *error = next >= 0 ? mountPoint : errno;
            if (next >= 0) {
                ::close(next);
                next = -1;
            }
        } else {
            next = ::openat(fd, component.c_str(), flags | O_NOFOLLOW);
            *error = next >= 0 ? 0 : whyNotOpened(fd, component.c_str(), errno);
        }
        ::close(fd);
        fd = next;
        start = stop;
    }
    if (fd >= 0) *failedAt = parentPath;
    return fd;
}

// Every component is a real name: "//", "." and ".." would let a path leave the folder it
// names, and the walk down from root must follow the path as written.
bool componentsAreNames(const std::string& path)
{
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return path == "/";
        start = end + 1;
    }
    return true;
}

}  // namespace

Result removeItem(const QString& absolutePath)
{
    return removeItem(absolutePath, QString());
}

namespace {

// The item's folder, opened as removeItem opens it, and the item's name in it.
struct Located {
    std::string path;
    std::string name;
    int parentFd = -1;
    std::vector<Failure> failures;  // why it could not be located; empty when parentFd is open
};

Located locate(const QString& absolutePath, const QString& root)
{
    Located located;
    std::string& path = located.path;
    path = QFile::encodeName(absolutePath).toStdString();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    located.name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    if (path.empty() || path.front() != '/' || located.name.empty() || !componentsAreNames(path) ||
        path.find('\0') != std::string::npos) {
        Removal invalid(0);
        invalid.fail(path, invalidPath);
        located.failures = std::move(invalid.failures);
        return located;
    }
    const std::string parentPath = slash == 0 ? std::string("/") : path.substr(0, slash);

    // O_PATH: the folder holding the item needs no read permission to be named relative to.
    std::string rootPath = QFile::encodeName(root).toStdString();
    while (rootPath.size() > 1 && rootPath.back() == '/') rootPath.pop_back();
    std::string failedAt;
    int error = 0;
    located.parentFd = openParent(parentPath, rootPath, &failedAt, &error);
    if (located.parentFd < 0) {
        Removal failed(0);
        failed.fail(failedAt, error);
        located.failures = std::move(failed.failures);
    }
    return located;
}

}  // namespace

Result removeItem(const QString& absolutePath, const QString& root)
{
    const Located located = locate(absolutePath, root);
    if (located.parentFd < 0) return {located.failures, 0};
    Descriptor parent(located.parentFd);
    const std::string& path = located.path;
    const char* name = located.name.c_str();
    struct stat parentStat {};
    if (::fstat(parent.get(), &parentStat) != 0) {
        Removal failed(0);
        failed.fail(path, errno);
        return {std::move(failed.failures), 0};
    }

    Removal removal(parentStat.st_dev);
    struct stat st {};
    if (::fstatat(parent.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        removal.fail(path, errno);
    } else if (S_ISDIR(st.st_mode)) {
        removal.removeFolder(parent.get(), name, st, path, 0);
    } else if (const int error = removal.removeFile(parent.get(), name, st)) {
        removal.fail(path, error);
    }
    return {std::move(removal.failures), removal.freedBytes};
}

Result removeRegularFile(const QString& absolutePath, const QString& root)
{
    const Located located = locate(absolutePath, root);
    if (located.parentFd < 0) return {located.failures, 0};
    Descriptor parent(located.parentFd);
    Removal removal(0);
    struct stat st {};
    if (::fstatat(parent.get(), located.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        removal.fail(located.path, errno);
    } else if (!S_ISREG(st.st_mode)) {
        removal.fail(located.path, notRegularFile);
    } else if (const int error = removal.removeFile(parent.get(), located.name.c_str(), st)) {
        removal.fail(located.path, error);
    }
    return {std::move(removal.failures), removal.freedBytes};
}

bool isLink(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QString describe(int error)
{
    switch (error) {
        case otherFileSystem: return QStringLiteral("it lies on another file system");
        case nestedTooDeeply: return QStringLiteral("its folders are nested too deeply");
        case changedWhileRemoving: return QStringLiteral("it changed while it was being removed");
        case invalidPath: return QStringLiteral("the path is not an absolute path to an item");
        case mountPoint: return QStringLiteral("a file system or folder is mounted there");
        case notRegularFile: return QStringLiteral("it is not a regular file");
        case linkOnTheWay: return QStringLiteral("it is a symbolic link, and nothing is deleted through a link");
        default: break;
    }
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

}  // namespace vessa::SafeRemove
