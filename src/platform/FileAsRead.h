#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vessa::AppSupport {

// What stood at a file's path when a save read it, held for the replace that must find it still
// there: nothing; a regular file, with its bytes when it is within the cap; or another entry (a
// link, never followed; a FIFO; a folder). The entry is held open from the read to the replace,
// so that no other file can come to pass for it. Default-constructed it holds no read: a write
// then replaces whatever stands at the path, as the plain writeAtomically does.
class FileAsRead {
public:
    FileAsRead() = default;
    // Reading changes nothing at the path; a FIFO or a device is never opened for reading.
    static FileAsRead read(const QString& filePath, qint64 cap);
    FileAsRead(FileAsRead&& other) noexcept;
    FileAsRead& operator=(FileAsRead&& other) noexcept;
    ~FileAsRead();

    bool isRegularFile() const { return kind_ == Kind::regularFile; }
    // The size of a regular file as read; 0 for anything else.
    qint64 size() const { return size_; }
    // The bytes of a regular file of at most the cap; nothing for anything else.
    const std::optional<QByteArray>& bytes() const { return bytes_; }
    // Whether a descriptor anywhere is open for writing on the regular file: another program may
    // be rewriting it in place, and what was read is then no more than a moment of that. False
    // where that cannot be told (a network file system, a file this user may not read).
    bool isBeingWritten() const;

private:
    friend class LinkedFile;
    friend struct Replacing;
    enum class Kind { unchecked, nothing, regularFile, folder, otherEntry };
    static FileAsRead at(int folderFd, const QByteArray& name, qint64 cap);
    // Whether what stands at name in the folder is the entry as read: the same entry and, for a
    // regular file, the same bytes (past the cap, the same size and modification time) with no
    // descriptor open for writing on it (a writer that emptied it before the read, and has yet
    // to write, would write into a file no longer in place).
    bool isAt(int folderFd, const QByteArray& name) const;
    Kind kind_ = Kind::unchecked;
    int held_ = -1;
    quint64 device_ = 0;
    quint64 inode_ = 0;
    quint32 type_ = 0;
    quint32 permissions_ = 0;
    quint32 owner_ = 0;
    qint64 size_ = 0;
    qint64 modifiedNs_ = 0;
    std::optional<QByteArray> bytes_;
};

}  // namespace vessa::AppSupport
