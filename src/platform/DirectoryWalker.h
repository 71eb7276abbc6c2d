#pragma once

#include "platform/LinkedFiles.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <unordered_set>
#include <vector>

namespace vessa {

// One folder's entries as the file index keeps them: per entry a kind mark (listedFolderMark
// or listedOtherMark), the name and a NUL.
struct ListedFolder {
    std::string path;
    std::string entries;
};
inline constexpr char listedFolderMark = 'd';
inline constexpr char listedOtherMark = 'f';

// Adds up the allocated bytes (blocks × 512) of a directory tree, walking folders in
// parallel on the process's work pool. Symbolic links are counted as links and never followed,
// the walk stays on the directory's file system, and unreadable folders are passed over.
class DirectoryWalker {
public:
    struct Options {
        bool includeHidden = true;       // entries whose name starts with "."
        bool countFolders = true;        // the folders' own blocks, the top folder's included
        bool countEachInodeOnce = true;  // hard-linked files count once per walk
        unsigned threads = 0;            // at most this many threads at once; 0: one per core
    };

    // What a walk gives: its sum, and the files in it with more than one link (each once, with
    // how many of their links it met), found only when countEachInodeOnce is set.
    struct Walked {
        qint64 bytes = 0;
        LinkedFiles linkedFiles;
    };

    // What a walk also writes down for the file index, so that the index need not list the same
    // folders again: every folder reached without passing a hidden one or one named in
    // unentered, with its entries but the hidden ones and what is mounted inside.
    struct Listing {
        const std::unordered_set<std::string>* unentered = nullptr;  // listed, never entered
        std::vector<ListedFolder> folders;                           // filled by the walk, in no order
        // Listed folders (given their parent's path and name) that are measured on their own
        // too: each gets what a walk of its own would give, hard links once within it.
        std::function<bool(const std::string& parent, const char* name)> measuredInside;
        std::vector<std::pair<std::string, Walked>> insideSums;  // filled by a walk that ended
    };

    DirectoryWalker() = default;
    explicit DirectoryWalker(Options options) : options_(options) {}

    // Nothing when path is not a directory (a link to one included), cannot be opened, or
    // stop was requested before the walk ended: a cancelled walk never gives a partial sum.
    std::optional<qint64> allocatedSize(const QString& path, std::stop_token stop = {}) const;
    // The same for a path given as the system's bytes, which need not be valid text.
    std::optional<qint64> allocatedSize(const QByteArray& encodedPath, std::stop_token stop = {}) const;
    // The same walk, writing the folders' listings down as it goes (listing null: none).
    std::optional<qint64> allocatedSize(const QByteArray& encodedPath, std::stop_token stop, Listing* listing) const;
    // The same walk, with the hard-linked files it met.
    std::optional<Walked> walk(const QByteArray& encodedPath, std::stop_token stop = {}, Listing* listing = nullptr) const;

    // The bytes `du -sB1` counts for whatever the path names: a folder's walk, or any other
    // entry's own blocks (a link's own, never its target's). Nothing when nothing can be looked
    // at there, the folder cannot be opened, or stop was requested.
    std::optional<qint64> usage(const QByteArray& encodedPath, std::stop_token stop = {}) const;

private:
    Options options_;
};

}  // namespace vessa
