/*
 * Finds the regular file a symbolic link leads to inside a root, and saves that file while the
 * link stays. linkedFileInside resolves both the link and the root with realpath and accepts only
 * a target below the root that is a regular file of the effective user. LinkedFile::open repeats
 * that test, opens the folder of the link and the folder of the target, and reads the target
 * relative to its folder through FileAsRead. replace writes a temporary, lets Replacing::takePlace
 * trade it with the file that was read, and syncs the folders once the file is replaced.
 */
#include "platform/SaveThroughLink.h"

#include "platform/FileDescriptors.h"
#include "platform/Replacing.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::AppSupport {
namespace {

std::optional<QByteArray> realPath(const QByteArray& path)
{
    // With a null buffer realpath allocates the result itself, so it is copied into a QByteArray
    // and freed; nothing when a component is missing or links loop.
    char* resolved = ::realpath(path.constData(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    QByteArray result(resolved);
    ::free(resolved);
    return result;
}

}  // namespace

std::optional<QString> linkedFileInside(const QString& filePath, const QString& root)
{
    // An empty root accepts nothing rather than everything.
    if (root.isEmpty()) return std::nullopt;
    const QByteArray path = QFile::encodeName(filePath);
    struct stat link {};
    // lstat, so that only a link at the path counts; a plain file there gives nothing.
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
    const auto target = realPath(path);
    const auto realRoot = realPath(QFile::encodeName(root));
    // The appended '/' keeps a sibling such as "/home/al2" from passing as inside "/home/al", and
    // keeps the root itself out.
    if (!target || !realRoot || !target->startsWith(*realRoot + '/')) return std::nullopt;
    struct stat file {};
    if (::stat(target->constData(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid())
        return std::nullopt;
    return QFile::decodeName(*target);
}

std::optional<LinkedFile> LinkedFile::open(const QString& linkPath, const QString& root, qint64 cap)
{
    const auto target = linkedFileInside(linkPath, root);
    if (!target) return std::nullopt;
    const QFileInfo link(linkPath);
    const QFileInfo file(*target);
    LinkedFile linked;
    linked.linkFolder_ = ::open(QFile::encodeName(link.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    linked.linkName_ = QFile::encodeName(link.fileName());
    linked.folder_ = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    linked.name_ = QFile::encodeName(file.fileName());
    // Returning here drops linked, whose destructor closes whichever folder did open.
    if (linked.linkFolder_ < 0 || linked.folder_ < 0) return std::nullopt;
    linked.file_ = FileAsRead::at(linked.folder_, linked.name_, cap);
    // The file is read again relative to the opened folder, so these checks hold for what that
    // folder holds now, not for what linkedFileInside saw.
    if (!linked.file_.isRegularFile() || !linked.file_.bytes() || linked.file_.owner_ != ::geteuid())
        return std::nullopt;
    return linked;
}

// The moved-from descriptors become -1, so the source's destructor closes nothing.
LinkedFile::LinkedFile(LinkedFile&& other) noexcept
    : linkFolder_(std::exchange(other.linkFolder_, -1)),
      linkName_(std::move(other.linkName_)),
      folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      file_(std::move(other.file_))
{
}

LinkedFile::~LinkedFile()
{
    closeIfOpen(folder_);
    closeIfOpen(linkFolder_);
}

ReplaceOutcome LinkedFile::replace(const QByteArray& bytes, const ReplaceSeams& seams)
{
    if (!file_.isRegularFile()) return ReplaceOutcome::failed;
    struct stat linkFolder {};
    struct stat folder {};
    if (::fstat(linkFolder_, &linkFolder) != 0 || ::fstat(folder_, &folder) != 0) return ReplaceOutcome::failed;
    // Beside the link, in our own folder, while the trade can happen from there; beside the file
    // when it lies on another file system (a second disk, a tmpfs), or another mount of the same
    // one refuses the trade.
    for (const bool besideTheLink : {true, false}) {
        // Beside the link only when both folders share a device; otherwise the single pass beside
        // the file remains.
        if (besideTheLink && linkFolder.st_dev != folder.st_dev) continue;
        Replacing::Temporary temporary{
            besideTheLink ? linkFolder_ : folder_, {}, besideTheLink ? linkName_ : name_, {}, bytes};
        if (writeTemporary(temporary.folder, temporary.of, bytes, file_.permissions_, temporary.name, temporary.made) !=
            0)
            return ReplaceOutcome::failed;
        // Where the file system cannot trade places the save fails: a rename over the file's name
        // could replace whatever took its place since it was read.
        const auto took = Replacing::takePlace(temporary, folder_, name_, file_, seams, false);
        // From the first pass this moves on to the file's folder; from the second it leaves the
        // loop and ends as failed.
        if (took == Replacing::Took::otherFileSystem) continue;
        if (took == Replacing::Took::replaced) {
            ::fsync(folder_);
            if (temporary.folder != folder_) ::fsync(temporary.folder);
        }
        return Replacing::outcome(took);
    }
    return ReplaceOutcome::failed;
}

}  // namespace vessa::AppSupport
