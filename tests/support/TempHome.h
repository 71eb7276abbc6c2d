#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

namespace vessa::test {

// A fake home folder in a temporary directory, removed with the object.
class TempHome {
public:
    TempHome();

    QString path() const;                    // absolute, no trailing "/"
    QString at(const QString& relative) const;

    // Each creates missing parent folders and returns the absolute path.
    QString makeFolder(const QString& relative);
    QString makeFile(const QString& relative, qint64 bytes = 0);
    QString makeFile(const QString& relative, const QByteArray& content);
    QString makeLink(const QString& relative, const QString& target);
    // A second name for the file at existing (relative too).
    QString makeHardLink(const QString& relative, const QString& existing);
    void setModified(const QString& relative, const QDateTime& when);

private:
    QTemporaryDir dir_;
};

// The bytes of the file at path, or "<missing>" when it cannot be read, so that a missing
// file never passes for an empty one.
QByteArray fileContents(const QString& path);

}  // namespace vessa::test
