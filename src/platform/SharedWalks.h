#pragma once

#include "platform/DirectoryWalker.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vessa {

// The folder walks of one scan that the file index and the sizings share, so that a folder is
// listed once. Probes say ahead which folders they will measure; whichever of the index and a
// sizing reaches such a folder first walks it once, adding up its blocks as the sizings do and
// writing down what the index would list of it, and the other takes both. Safe from any thread.
class SharedWalks {
public:
    struct Measured {
        std::optional<qint64> bytes;  // DirectoryWalker::allocatedSize's answer
        LinkedFiles linkedFiles;      // the hard-linked files the walk met
        // What the index would list of the folder's tree; nothing when the walk did not write
        // it down (the folder lies outside the index's view, or the index walked no view yet).
        std::optional<std::vector<ListedFolder>> listing;
    };
    // Whether a folder found with that path will be measured; given the path as text.
    using Accepts = std::function<bool(const QString& path)>;

    // A folder a probe will measure, as the file index would reach it.
    void expect(const QString& path);
    // Folders with that name that a probe will measure, when accepts says so.
    void expectNamed(const QString& name, Accepts accepts);
    // Whether the folder named name inside parent is one a probe will measure.
    bool expected(const std::string& parent, std::string_view name) const;

    // What the index lists: everything under scope that lies below no hidden folder and no
    // folder named in unentered. Walks from now on write down their part of it, until endIndexView().
    void beginIndexView(const std::string& scope, std::unordered_set<std::string> unentered);
    void endIndexView();

    // The folder's walk, made by the first caller on its own thread; callers that come while it
    // runs wait for it. A walk stopped through stop gives no bytes. A walk that writes a listing
    // also sums the measured folders inside it, which then need no walk of their own.
    std::shared_ptr<const Measured> measure(const std::string& path, std::stop_token stop);
    // For the index: the folder's walk when it writes a listing down, made here when none was
    // begun and walk is true. Nothing, at once, when the walk begun writes no listing, or when
    // none was begun and walk is false.
    std::shared_ptr<const Measured> listedWalk(const std::string& path, std::stop_token stop, bool walk);

    // How many folder walks were made (for tests).
    int walkCount() const;

private:
    struct Walk {
        std::shared_future<std::shared_ptr<const Measured>> result;
        bool writesListing = false;
    };
    // Waits for the walk of path begun before, or makes it here when mayBegin; nothing when
    // neither, or when wantListing and the walk begun writes none.
    std::shared_ptr<const Measured> walkOf(const std::string& path, std::stop_token stop, bool mayBegin,
                                           bool wantListing);
    bool inIndexView(const std::string& path) const;
    // The nearest folder above path that a probe measures and whose walk sums the measured
    // folders in it, if any.
    std::optional<std::string> measuredAround(const std::string& path) const;

    mutable std::mutex mutex_;
    std::unordered_set<std::string> expected_;
    std::map<std::string, std::vector<Accepts>, std::less<>> expectedNames_;
    std::optional<std::string> scope_;
    std::unordered_set<std::string> unentered_;
    std::map<std::string, Walk, std::less<>> walks_;
    int walkCount_ = 0;
};

}  // namespace vessa
