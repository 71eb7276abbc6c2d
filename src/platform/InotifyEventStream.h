#pragma once

#include "platform/FileEventStream.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vessa {

// A file event stream on inotify. Every folder under each root is watched, on the root's file
// system only and without following symbolic links below the root; folders created or moved in
// later are watched as they appear and read through at once, so files made before their watch
// are reported too. A root that is missing, or goes and comes back, is watched from the moment
// it appears, and reported then. Reports name folders. When the kernel's event queue overflows, every root is
// reported (something changed somewhere under it) and the roots are walked again.
class InotifyEventStream final : public FileEventStream {
public:
    // inotify_add_watch's contract: a watch descriptor, or -1 with errno set.
    using AddWatch = std::function<int(int fd, const char* path, std::uint32_t mask)>;

    struct Options {
        // The most folders watched at once; by default a quarter of the allowance in force
        // (defaultWatchLimit). When the allowance runs out under us it drops to what we keep.
        std::optional<std::size_t> watchLimit;
        // A root that is a link is followed when its target lies on this folder's file system
        // (see RootFolder); empty: on the link's own.
        QString homeFolder;
        // Adds one watch; empty: the kernel's inotify_add_watch.
        AddWatch addWatch;
    };

    // A quarter of the inotify allowance in force for this process: the per-user allowance, or
    // the user namespace's where that is lower.
    static std::size_t defaultWatchLimit(
        const QString& maxUserWatchesFile = QStringLiteral("/proc/sys/fs/inotify/max_user_watches"),
        const QString& namespaceWatchesFile = QStringLiteral("/proc/sys/user/max_inotify_watches"));

    // Nothing when the system gives no inotify instance.
    static std::unique_ptr<InotifyEventStream> create(const QStringList& paths, double latency, Callback callback,
                                                      Options options = {});
    static FileEventStreamFactory factory(Options options = {});

    ~InotifyEventStream() override;

    void setDispatchQueue(SerialQueue* queue) override;
    bool start() override;
    void stop() override;
    void invalidate() override;
    bool watchLimitReached() const override;
    bool seesEverything() const override;
    void setIgnoredPaths(const QStringList& paths) override;

    // The folders being watched now.
    std::size_t watchCount() const;

    struct Core;

private:
    explicit InotifyEventStream(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

}  // namespace vessa
