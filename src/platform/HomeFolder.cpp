/*
 * Decides the user's home from HOME, or from the real user's password database entry when HOME is
 * unset or empty. It refuses a home that is "/", relative, not round-trippable as bytes, or not a
 * directory. resolve takes its sources as arguments; ofThisProcess supplies getenv, getpwuid_r and
 * stat.
 */
#include "platform/HomeFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::HomeFolder {

Resolution resolve(const std::optional<QByteArray>& homeVariable,
                   const std::function<std::optional<QByteArray>()>& passwordDatabaseHome,
                   const std::function<bool(const QString&)>& isFolder)
{
    Resolution resolution;
    QByteArray raw;
    // An empty HOME is treated like an unset one and sets fromPasswordDatabase even when the
    // database then gives nothing.
    if (homeVariable && !homeVariable->isEmpty()) {
        raw = *homeVariable;
    } else {
        resolution.fromPasswordDatabase = true;
        if (const auto entry = passwordDatabaseHome()) raw = *entry;
    }
    if (raw.isEmpty()) {
        resolution.refusal = Refusal::unknown;
        return resolution;
    }
    const QString decoded = QFile::decodeName(raw);
    // A home that cannot name itself as bytes would be handed on as some other folder.
    if (QFile::encodeName(decoded) != raw || !QDir::isAbsolutePath(decoded)) {
        // The decoded, uncleaned text is kept so that the refused value can still be shown.
        resolution.path = decoded;
        resolution.refusal = Refusal::notAFolder;
        return resolution;
    }
    // Cleaning collapses "/home/u/../u/" to "/home/u", and "/tmp/.." to "/", which is then refused
    // as rootFolder.
    resolution.path = QDir::cleanPath(decoded);
    if (resolution.path == QLatin1String("/")) {
        resolution.refusal = Refusal::rootFolder;
    } else if (!isFolder(resolution.path)) {
        resolution.refusal = Refusal::notAFolder;
    }
    return resolution;
}

std::optional<QByteArray> passwordDatabaseHome()
{
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggestion, and 4096 bytes are used then.
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : 4096);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int failed = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small. 4096 doubles up to 1048576, and an ERANGE at that
        // size falls through and gives nothing.
        if (failed == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (failed != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
        return QByteArray(found->pw_dir);
    }
}

Resolution ofThisProcess()
{
    const char* home = std::getenv("HOME");
    return resolve(home ? std::optional<QByteArray>(QByteArray(home)) : std::nullopt, passwordDatabaseHome,
                   [](const QString& path) {
                       struct stat info {};
                       // stat follows links, so a home that is a symbolic link to a directory is
                       // accepted.
                       return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
                   });
}

}  // namespace vessa::HomeFolder
