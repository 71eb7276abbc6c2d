#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

#include <cstdint>
#include <mutex>

namespace vessa::AppSupport {

// The "Vessa" folder for our files: $XDG_DATA_HOME/Vessa (~/.local/share/Vessa). When there
// is no data location, a private per-user folder (mode 0700) — never the shared temporary
// folder itself. The folder is not created here.
QString vessaDirectory();

// vessaDirectory() + "/" + fileName.
QString fileURL(const QString& fileName);

// Our own files are far smaller; anything larger is not one of them.
inline constexpr qint64 largestOwnFile = 64 * 1024 * 1024;

// The bytes of one of our own files, or nothing when it is missing, unreadable, not a regular
// file (a link, a FIFO, a device) or larger than the cap: a file put in place of ours must
// neither block the start nor fill the memory. Temporary files left by an interrupted atomic
// save of the same file are removed first.
std::optional<QByteArray> readOwnFile(const QString& filePath, qint64 cap = largestOwnFile);

// Creates the file's folder when missing and replaces the file whole, atomically.
// Returns false on any failure; nothing partial is left behind.
bool writeAtomically(const QString& filePath, const QByteArray& bytes);

}  // namespace vessa::AppSupport

namespace vessa {

// Serializes the saves of one file so that an older snapshot never lands after a newer one:
// a save takes a ticket when its snapshot is made and writes only when no later ticket has
// been written already.
class SerializedFileWriter {
public:
    std::uint64_t takeTicket();
    // Writes unless a newer ticket already landed. Returns whether the file now holds bytes.
    bool write(std::uint64_t ticket, const QString& filePath, const QByteArray& bytes);
    // Removes the file under the same ordering (a clear is never undone by an older write).
    bool remove(std::uint64_t ticket, const QString& filePath);

private:
    std::mutex ticketMutex_;
    std::mutex writeMutex_;
    std::uint64_t nextTicket_ = 1;
    std::uint64_t lastWritten_ = 0;
};

}  // namespace vessa
