#include "probes/DiskUsage.h"

#include "platform/DirectoryWalker.h"
#include "platform/FolderListing.h"
#include "platform/SharedWalks.h"
#include "probes/SystemCommandRunner.h"

#include <QFile>
#include <QStringList>

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace vessa::DiskUsage {

namespace {

// A folder's own first block: a walk that found no more than that is left to du.
constexpr qint64 folderBlockBytes = 4096;

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x85:
        case 0x2028:
        case 0x2029: return true;
        default: return false;
    }
}

std::optional<qint64> parseInteger(const QString& token)
{
    qsizetype index = 0;
    bool negative = false;
    if (token.startsWith(QLatin1Char('+')) || token.startsWith(QLatin1Char('-'))) {
        negative = token.front() == QLatin1Char('-');
        index = 1;
    }
    if (index == token.size()) return std::nullopt;
    // Accumulated as a negative number so that the most negative value still fits.
    qint64 value = 0;
    for (; index < token.size(); ++index) {
        const char16_t c = token.at(index).unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
    return -value;
}

// The blocks of the entry itself, a folder's own included, never its contents.
std::optional<qint64> ownBlocks(const FileUrl& url)
{
    const QByteArray path = QFile::encodeName(url);
    struct stat status;
    if (path.isEmpty() || path.contains('\0') || ::lstat(path.constData(), &status) != 0) return std::nullopt;
    return static_cast<qint64>(status.st_blocks) * 512;
}

}  // namespace

const CommandRunning& systemRunner()
{
    static const SystemCommandRunner runner;
    return runner;
}

qint64 sizeOnDisk(const FileUrl& url, std::stop_token stop, SharedWalks* walks, LinkedFiles* linkedFiles)
{
    if (stop.stop_requested() || !FolderListing::exists(url)) return 0;
    // Anything but a folder is its own blocks, exactly what du counts, with no process started.
    if (auto own = nonFolderAllocatedSize(url, linkedFiles)) return *own;
    // A folder is measured in process, however little it holds.
    if (auto walked = folderWalkSize(url, stop, walks, linkedFiles)) return *walked;
    if (stop.stop_requested()) return 0;
    // A folder that cannot be opened counts its own blocks, all that du could read of it.
    return ownBlocks(url).value_or(0);
}

std::optional<qint64> nonFolderAllocatedSize(const FileUrl& url, LinkedFiles* linkedFiles)
{
    const QByteArray path = QFile::encodeName(url);
    struct stat status;
    if (path.isEmpty() || path.contains('\0') || ::lstat(path.constData(), &status) != 0) return std::nullopt;
    if (S_ISDIR(status.st_mode)) return std::nullopt;
    const qint64 bytes = static_cast<qint64>(status.st_blocks) * 512;
    if (linkedFiles && status.st_nlink > 1) {
        *linkedFiles = LinkedFiles({LinkedFile{static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino),
                                               bytes, static_cast<quint32>(status.st_nlink), 1}});
    }
    return bytes;
}

std::optional<qint64> fastDirectoryAllocatedSize(const FileUrl& url, std::stop_token stop, SharedWalks* walks,
                                                 LinkedFiles* linkedFiles)
{
    LinkedFiles found;
    const std::optional<qint64> bytes = folderWalkSize(url, std::move(stop), walks, &found);
    if (!bytes || *bytes <= folderBlockBytes) return std::nullopt;
    if (linkedFiles) *linkedFiles = std::move(found);
    return bytes;
}

std::optional<qint64> folderWalkSize(const FileUrl& url, std::stop_token stop, SharedWalks* walks,
                                     LinkedFiles* linkedFiles)
{
    if (!FolderListing::exists(url)) return std::nullopt;
    if (!walks) {
        auto walked = DirectoryWalker().walk(QFile::encodeName(url), std::move(stop));
        if (!walked) return std::nullopt;
        if (linkedFiles) *linkedFiles = std::move(walked->linkedFiles);
        return walked->bytes;
    }
    const QByteArray path = QFile::encodeName(url);
    // A folder the walker could not open is measured by the rest of the chain.
    if (path.isEmpty() || path.contains('\0')) return std::nullopt;
    const auto measured = walks->measure(path.toStdString(), stop);
    if (linkedFiles) *linkedFiles = measured->linkedFiles;
    return measured->bytes;
}

qint64 duSize(const FileUrl& url, std::stop_token stop, const CommandRunning& runner)
{
    QStringList arguments{QStringLiteral("-sk")};
    // A path is data, never an option.
    if (url.startsWith(QLatin1Char('-'))) arguments << QStringLiteral("--");
    arguments << url;
    const CommandResult result =
        runner.run(QStringLiteral("/usr/bin/du"), arguments, CommandRunning::defaultTimeLimit, std::move(stop));
    // du that met unreadable folders fails but still prints its total, so the status is not read.
    return parseDuOutput(result.output);
}

qint64 parseDuOutput(const QString& output)
{
    QString firstLine;
    qsizetype start = 0;
    for (qsizetype index = 0; index <= output.size(); ++index) {
        if (index < output.size() && !isLineBreak(output.at(index))) continue;
        if (index > start) {
            firstLine = output.mid(start, index - start);
            break;
        }
        start = index + 1;
    }
    qsizetype tokenStart = 0;
    while (tokenStart < firstLine.size() && firstLine.at(tokenStart).isSpace()) ++tokenStart;
    qsizetype tokenEnd = tokenStart;
    while (tokenEnd < firstLine.size() && !firstLine.at(tokenEnd).isSpace()) ++tokenEnd;
    if (tokenEnd == tokenStart) return 0;
    const std::optional<qint64> kibibytes = parseInteger(firstLine.mid(tokenStart, tokenEnd - tokenStart));
    if (!kibibytes) return 0;
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1024;
    if (*kibibytes > limit || *kibibytes < -limit) return 0;
    return *kibibytes * 1024;
}

std::optional<qint64> allocatedSize(const FileUrl& url, std::stop_token stop)
{
    const QByteArray path = QFile::encodeName(url);
    if (path.isEmpty() || ::access(path.constData(), R_OK) != 0) return 0;
    struct stat status;
    if (::lstat(path.constData(), &status) != 0) return 0;
    if (!S_ISDIR(status.st_mode)) return static_cast<qint64>(status.st_blocks) * 512;

    const std::optional<qint64> walked = enumeratedAllocatedSize(url, stop);
    if (!walked) return std::nullopt;
    if (*walked > 0) return walked;
    // Hidden entries only, or nothing at all: the whole folder as du counts it, without du.
    if (auto whole = DirectoryWalker().allocatedSize(url, stop)) return whole;
    if (stop.stop_requested()) return std::nullopt;
    return static_cast<qint64>(status.st_blocks) * 512;
}

std::optional<qint64> enumeratedAllocatedSize(const FileUrl& directory, std::stop_token stop)
{
    DirectoryWalker::Options options;
    options.includeHidden = false;
    options.countFolders = false;
    options.countEachInodeOnce = false;
    const std::optional<qint64> bytes = DirectoryWalker(options).allocatedSize(directory, stop);
    if (bytes) return bytes;
    if (stop.stop_requested()) return std::nullopt;
    return 0;
}

}  // namespace vessa::DiskUsage
