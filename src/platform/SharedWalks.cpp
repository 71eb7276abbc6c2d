/*
 * Keeps one table of folder walks, keyed by path without trailing slashes, where each entry is a
 * shared future that the thread which began the walk fulfils; later callers of measure or
 * listedWalk wait on that future instead of walking again. Probes register folders by path with
 * expect or by name with expectNamed, and expected answers for a folder met during a walk.
 * beginIndexView and endIndexView set the scope and unentered names that decide whether a new walk
 * writes the index's listing. A listing walk also stores sums for the expected folders inside it
 * as ready entries. All shared state sits under mutex_, while the walks themselves run unlocked.
 */
#include "platform/SharedWalks.h"

#include <QFile>

#include <algorithm>

namespace vessa {

namespace {

// Keeps a lone "/" so the root stays a path: "/a/b//" becomes "/a/b", and "/" stays "/". Keys in
// expected_, scope_ and walks_ all pass through here, so lookups compare alike.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

void SharedWalks::expect(const QString& path)
{
    std::lock_guard lock(mutex_);
    // encodeName gives the local 8-bit bytes that the walker's std::string paths use, so the
    // comparison is byte for byte.
    expected_.insert(withoutTrailingSlash(QFile::encodeName(path).toStdString()));
}

void SharedWalks::expectNamed(const QString& name, Accepts accepts)
{
    std::lock_guard lock(mutex_);
    // One name may collect several filters; expected accepts the folder if any one of them does.
    expectedNames_[QFile::encodeName(name).toStdString()].push_back(std::move(accepts));
}

bool SharedWalks::expected(const std::string& parent, std::string_view name) const
{
    // Joins with exactly one slash: parent "/" and name "x" give "/x", and parent "/a" gives
    // "/a/x".
    std::string path = parent;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    std::vector<Accepts> named;
    {
        std::lock_guard lock(mutex_);
        if (expected_.contains(path)) return true;
        const auto found = expectedNames_.find(name);
        if (found == expectedNames_.end()) return false;
        // The filters are copied so that they run after mutex_ is released.
        named = found->second;
    }
    const QString text = QFile::decodeName(QByteArray::fromStdString(path));
    // An empty Accepts counts as accepting every folder with that name.
    return std::any_of(named.begin(), named.end(), [&](const Accepts& accepts) { return !accepts || accepts(text); });
}

void SharedWalks::beginIndexView(const std::string& scope, std::unordered_set<std::string> unentered)
{
    std::lock_guard lock(mutex_);
    scope_ = withoutTrailingSlash(scope);
    unentered_ = std::move(unentered);
}

void SharedWalks::endIndexView()
{
    std::lock_guard lock(mutex_);
    scope_.reset();
    unentered_.clear();
}

// Caller holds mutex_.
bool SharedWalks::inIndexView(const std::string& path) const
{
    if (!scope_) return false;
    const std::string& scope = *scope_;
    // start is the index of the first component below the scope. For scope "/" it is 1, and for
    // "/home/u" it is 8. The scope folder itself is too short to pass and lies outside the view.
    // The test after it rejects "/home/uv".
    const std::size_t start = scope == "/" ? 1 : scope.size() + 1;
    if (path.size() <= start || path.compare(0, scope.size(), scope) != 0 ||
        (scope != "/" && path[scope.size()] != '/'))
        return false;
    // Every folder on the way, the path's own last one included, must be one the index enters.
    for (std::size_t at = start; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view component(path.data() + at, end - at);
        // An empty component or one that begins with '.' is refused. Example with scope "/h" and
        // unentered {"node_modules"}: "/h/p/src" is in the view, while "/h/p/node_modules/x" and
        // "/h/.cache" are not.
        if (component.empty() || component.front() == '.' || unentered_.contains(std::string(component))) return false;
        at = end + 1;
    }
    return true;
}

std::shared_ptr<const SharedWalks::Measured> SharedWalks::measure(const std::string& path, std::stop_token stop)
{
    // A sizing may always begin the walk and takes it whether or not it writes a listing.
    return walkOf(path, std::move(stop), true, false);
}

std::shared_ptr<const SharedWalks::Measured> SharedWalks::listedWalk(const std::string& path, std::stop_token stop,
                                                                     bool walk)
{
    // The index may begin the walk only when walk is true, and it takes the walk only when that
    // walk writes a listing.
    return walkOf(path, std::move(stop), walk, true);
}

std::shared_ptr<const SharedWalks::Measured> SharedWalks::walkOf(const std::string& rawPath, std::stop_token stop,
                                                                 bool mayBegin, bool wantListing)
{
    const std::string path = withoutTrailingSlash(rawPath);
    // A folder inside another that a probe measures is summed by that one's walk, made first.
    if (mayBegin && !wantListing) {
        // Recursion goes only upward, because measuredAround returns a strict ancestor. The
        // enclosing walk stores this folder's sum as a ready entry, so the lookup below finds it
        // and the folder is not walked again.
        if (const auto around = measuredAround(path)) walkOf(*around, stop, true, false);
    }
    std::promise<std::shared_ptr<const Measured>> promise;
    std::optional<std::unordered_set<std::string>> unentered;
    {
        std::unique_lock lock(mutex_);
        if (const auto found = walks_.find(path); found != walks_.end()) {
            // Returns without waiting, so the index does not block on a sizing's walk that it
            // cannot use.
            if (wantListing && !found->second.writesListing) return nullptr;
            const auto walk = found->second.result;
            // Waiting outside the lock lets other folders be walked meanwhile.
            lock.unlock();
            return walk.get();
        }
        if (!mayBegin) return nullptr;
        // Copied under the lock, so the walk keeps the view that was in force when it began, even
        // if endIndexView runs meanwhile.
        if (inIndexView(path)) unentered = unentered_;
        // Entered before the walk starts, so callers that arrive meanwhile find it and wait on the
        // future rather than start a second walk.
        walks_.emplace(path, Walk{promise.get_future().share(), unentered.has_value()});
        // Counts only walks begun here, not the ready entries stored for inner folders.
        ++walkCount_;
    }
    auto measured = std::make_shared<Measured>();
    const QByteArray encoded = QByteArray::fromStdString(path);
    if (unentered) {
        DirectoryWalker::Listing listing{&*unentered, {}, {}, {}};
        // The walker asks this about the folders it meets; insideSums then comes back keyed by the
        // inner folder's path.
        listing.measuredInside = [this](const std::string& parent, const char* name) { return expected(parent, name); };
        if (auto walked = DirectoryWalker().walk(encoded, stop, &listing)) {
            measured->bytes = walked->bytes;
            measured->linkedFiles = std::move(walked->linkedFiles);
        }
        // Set even when the walk gives nothing, as a stopped walk does; bytes then stays empty.
        measured->listing = std::move(listing.folders);
        // The sums of the measured folders inside wait for their sizings.
        std::lock_guard lock(mutex_);
        for (auto& [inside, walked] : listing.insideSums) {
            // An inner folder that already has an entry keeps it, so callers waiting on that entry
            // are not disturbed.
            if (walks_.contains(inside)) continue;
            std::promise<std::shared_ptr<const Measured>> ready;
            ready.set_value(
                std::make_shared<const Measured>(Measured{walked.bytes, std::move(walked.linkedFiles), std::nullopt}));
            // Stored as writing no listing, so a later listedWalk of that inner folder returns
            // nothing at once.
            walks_.emplace(std::move(inside), Walk{ready.get_future().share(), false});
        }
    } else if (auto walked = DirectoryWalker().walk(encoded, stop)) {
        measured->bytes = walked->bytes;
        measured->linkedFiles = std::move(walked->linkedFiles);
    }
    std::shared_ptr<const Measured> result = std::move(measured);
    // Fulfilled only after the inner sums are stored, so a caller woken by this future already
    // finds them.
    promise.set_value(result);
    return result;
}

std::optional<std::string> SharedWalks::measuredAround(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    // Only a folder whose walk writes down the index's listing sums the measured folders in it.
    for (std::size_t slash = path.find_last_of('/'); slash != std::string::npos && slash > 0;
         slash = path.find_last_of('/', slash - 1)) {
        const std::string above = path.substr(0, slash);
        if (!expected_.contains(above)) continue;
        const auto begun = walks_.find(above);
        // An ancestor that has been walked is judged by the flag it was begun with; one not yet
        // walked is judged by whether it would be in the view now. The loop stops before "/", and
        // for "/h/p/build" it tries "/h/p" and then "/h".
        if (begun != walks_.end() ? begun->second.writesListing : inIndexView(above)) return above;
    }
    return std::nullopt;
}

int SharedWalks::walkCount() const
{
    std::lock_guard lock(mutex_);
    return walkCount_;
}

}  // namespace vessa
