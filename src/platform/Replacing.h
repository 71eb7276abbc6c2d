#pragma once

#include "platform/FileAsRead.h"
#include "platform/ReplaceOutcome.h"

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

class QFileInfo;

namespace vessa::AppSupport {

// A temporary for a save of fileName in the folder, holding bytes on the disk in full with the
// permissions given; -1 when any of it fails, and then nothing is left behind.
int writeTemporary(int folderFd, const QByteArray& fileName, const QByteArray& bytes, mode_t mode, QByteArray& name,
                   struct stat& made);

// How a save's temporary takes the place of what the save read, shared by a save of our own
// file and a save through a link.
struct Replacing {
    // A save's temporary, on the disk in full: where it lies, what it is and what it holds.
    struct Temporary {
        int folder = -1;
        QByteArray name;
        QByteArray of;  // the name it is a temporary of, in its folder
        struct stat made {};
        QByteArray bytes;
    };

    enum class Took { replaced, changedSinceRead, failed, otherFileSystem };

    static ReplaceOutcome outcome(Took took);

    static bool cannotTrade(int error);

    // Puts the temporary in place of the entry as read at name in folder.
    static Took takePlace(const Temporary& temporary, int folder, const QByteArray& name, const FileAsRead& asRead,
                          const ReplaceSeams& seams, bool renameWhereNoTrade);

    // Removes the temporary while it is the file this save made and holds what the save wrote:
    // one written into while it stood in the place is someone's.
    static void removeIfStillOurs(const Temporary& temporary);

    // Whatever stands under the temporary's name (a document, the file as read, a link) is not
    // ours to remove, nor to leave under a name that a save removes as its leftover: it goes to
    // the file's name when that is free, else beside the file under a found name, else beside
    // the temporary.
    static void putBack(const Temporary& temporary, int folder, const QByteArray& name);

    // Puts bytes in place of the file: they go to a temporary in its folder, reach the disk in
    // full, and only then take its place. A link at the path is replaced as a link: its target
    // is never written.
    static ReplaceOutcome replaceWhole(const QFileInfo& file, const QByteArray& bytes, const FileAsRead& asRead,
                                       const ReplaceSeams& seams);
};

}  // namespace vessa::AppSupport
