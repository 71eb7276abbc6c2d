#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

namespace vessa::test {

// A temporary folder on another file system than the folder given (under /dev/shm), or nothing
// where the machine has none: tests that need one skip then.
inline std::unique_ptr<QTemporaryDir> folderOnAnotherFileSystem(const QString& than)
{
    auto other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/vessa-other-XXXXXX"));
    struct stat here {};
    struct stat there {};
    if (!other->isValid() || ::stat(QFile::encodeName(than).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other->path()).constData(), &there) != 0 || here.st_dev == there.st_dev) {
        return nullptr;
    }
    return other;
}

}  // namespace vessa::test
