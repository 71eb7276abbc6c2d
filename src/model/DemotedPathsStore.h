#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <mutex>

namespace vessa {

// Owns demoted-paths.json: paths the probes must leave out. The application reads and
// deletes this file; it never writes it.
class DemotedPathsStore {
public:
    // home: what a leading "~" in a stored path stands for.
    explicit DemotedPathsStore(QString fileURL, QString home = {});

    static QString defaultFileURL();

    // Room for a hundred thousand long paths; a larger file is refused unread.
    static constexpr qint64 largestFile = 16 * 1024 * 1024;

    // Standardized paths; the empty set when the file is missing, unreadable or foreign.
    QSet<QString> load();
    // Removes the file (and only that file); failures are ignored.
    void clear();

    const QString& fileURL() const { return fileURL_; }

private:
    QString fileURL_;
    QString home_;
    std::mutex lock_;
};

}  // namespace vessa
