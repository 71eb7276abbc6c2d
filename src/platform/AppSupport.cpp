#include "platform/AppSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace vessa::AppSupport {
namespace {

QString privateFallbackDirectory()
{
    // A folder only this user can enter, inside the runtime folder when there is one.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
    return base + QStringLiteral("/vessa-") + QString::number(::getuid());
}

bool ensurePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return false;
    // Someone else's folder or a link planted in a shared place is not ours to write into.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

}  // namespace

QString vessaDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty() && QDir::isAbsolutePath(data)) return QDir::cleanPath(data) + QStringLiteral("/Vessa");
    return privateFallbackDirectory() + QStringLiteral("/Vessa");
}

QString fileURL(const QString& fileName)
{
    return vessaDirectory() + QLatin1Char('/') + fileName;
}

bool writeAtomically(const QString& filePath, const QByteArray& bytes)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    const QString fallback = privateFallbackDirectory();
    if (folder.startsWith(fallback + QLatin1Char('/')) || folder == fallback) {
        if (!ensurePrivateFolder(fallback)) return false;
    }
    if (!QDir().mkpath(folder)) return false;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace vessa::AppSupport

namespace vessa {

std::uint64_t SerializedFileWriter::takeTicket()
{
    std::lock_guard held(ticketMutex_);
    return nextTicket_++;
}

bool SerializedFileWriter::write(std::uint64_t ticket, const QString& filePath, const QByteArray& bytes)
{
    std::lock_guard held(writeMutex_);
    if (ticket < lastWritten_) return false;
    lastWritten_ = ticket;
    return AppSupport::writeAtomically(filePath, bytes);
}

bool SerializedFileWriter::remove(std::uint64_t ticket, const QString& filePath)
{
    std::lock_guard held(writeMutex_);
    if (ticket < lastWritten_) return false;
    lastWritten_ = ticket;
    return QFile::remove(filePath);
}

}  // namespace vessa
