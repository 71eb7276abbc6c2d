#pragma once

#include "platform/FileAsRead.h"
#include "platform/ReplaceOutcome.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vessa::AppSupport {

// The regular file a symbolic link at filePath leads to, when it is this user's and lies
// inside root (the home folder): a file kept elsewhere by a dotfile manager and linked into
// place, which the caller still has to find is one of ours before writing it. Nothing for
// anything else (no link, a link out of root, to a folder, a device or nowhere).
std::optional<QString> linkedFileInside(const QString& filePath, const QString& root);

// The file a link leads to (see linkedFileInside), opened and read for a save through the
// link. It is held open from the read to the write, so the write can tell whether the file in
// its place is still the one that was read.
class LinkedFile {
public:
    // Nothing when linkedFileInside finds no file, or the file found is past the cap or can no
    // longer be opened as a regular file of this user.
    static std::optional<LinkedFile> open(const QString& linkPath, const QString& root, qint64 cap);
    LinkedFile(LinkedFile&& other) noexcept;
    LinkedFile& operator=(LinkedFile&&) = delete;
    ~LinkedFile();

    const QByteArray& bytes() const { return *file_.bytes(); }
    // See FileAsRead::isBeingWritten.
    bool isBeingWritten() const { return file_.isBeingWritten(); }

    // Replaces the file whole, as writeAtomically does with a read, and the link stays. The
    // temporary is made beside the link, in our own folder, when the two share a file system;
    // else beside the file (a dotfiles folder on a second disk or a tmpfs), where the trade can
    // happen, under the same kind of name and with the same rules for leftovers. Once on the
    // disk it trades places with the file in one step, and what comes out must be the file that
    // was read, with the bytes that were read: anything else that had taken the file's place, or
    // been written into it, is put back, and nothing changed (changedSinceRead). failed when the
    // file system cannot trade places: nothing is ever renamed over the user's file instead.
    // Whatever the trade back brings out that is not this save's temporary (a file moved into
    // the place meanwhile, or the file as read) is the user's: it goes to the file's name when
    // that is free, else beside the file as "<file name>.vessa-found.XXXXXX", else beside the
    // link as "<link name>.vessa-found.XXXXXX"; it never stays under a temporary's name.
    ReplaceOutcome replace(const QByteArray& bytes, const ReplaceSeams& seams = {});

private:
    friend class SaveLock;
    LinkedFile() = default;
    int linkFolder_ = -1;
    QByteArray linkName_;
    int folder_ = -1;
    QByteArray name_;
    FileAsRead file_;
};

}  // namespace vessa::AppSupport
