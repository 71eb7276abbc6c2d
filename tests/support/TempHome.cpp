/*
 * Wraps a QTemporaryDir as a fake home. Every helper turns a relative path into an absolute one
 * under it with at() and creates missing parents. Failures are reported through gtest
 * expectations, which mark the test failed but let it go on.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::test {

TempHome::TempHome()
{
    EXPECT_TRUE(dir_.isValid());
}

QString TempHome::path() const
{
    return QFileInfo(dir_.path()).absoluteFilePath();
}

QString TempHome::at(const QString& relative) const
{
    // Plain concatenation: relative is not checked to stay inside the home or to exist.
    return path() + QLatin1Char('/') + relative;
}

QString TempHome::makeFolder(const QString& relative)
{
    const QString full = at(relative);
    EXPECT_TRUE(QDir().mkpath(full)) << full.toStdString();
    return full;
}

QString TempHome::makeFile(const QString& relative, qint64 bytes)
{
    // The file is filled with 'x' bytes; for example, makeFile("a", 3) writes "xxx".
    return makeFile(relative, QByteArray(bytes, 'x'));
}

QString TempHome::makeFile(const QString& relative, const QByteArray& content)
{
    const QString full = at(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << full.toStdString();
    file.write(content);
    return full;
}

QString TempHome::makeLink(const QString& relative, const QString& target)
{
    const QString full = at(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    EXPECT_EQ(::symlink(target.toLocal8Bit().constData(), full.toLocal8Bit().constData()), 0) << full.toStdString();
    return full;
}

QString TempHome::makeHardLink(const QString& relative, const QString& existing)
{
    const QString full = at(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    // Both names go through at(), so existing is relative to the home as well, and the new name
    // shares the same file.
    EXPECT_EQ(::link(QFile::encodeName(at(existing)).constData(), QFile::encodeName(full).constData()), 0)
        << full.toStdString();
    return full;
}

void TempHome::setModified(const QString& relative, const QDateTime& when)
{
    const QByteArray full = at(relative).toLocal8Bit();
    struct timespec times[2];
    // Only whole seconds are kept, and access and modification time get the same value.
    // AT_SYMLINK_NOFOLLOW sets a link's own times rather than its target's.
    times[0].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = 0;
    times[1] = times[0];
    EXPECT_EQ(::utimensat(AT_FDCWD, full.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace vessa::test
