#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

#include <sys/stat.h>

// Steps on open files that our own reads, replaces and locks share.
namespace vessa::AppSupport {

// The bytes of the open file from its start, or nothing when it is not a regular file of at most
// cap bytes.
std::optional<QByteArray> readAll(int fd, qint64 cap);

void closeIfOpen(int fd);

bool isSameFile(const struct stat& a, const struct stat& b);

}  // namespace vessa::AppSupport
