// vessa-cancel [--tree DIR] [--runs N]: how fast a cancelled scan lets go. Builds (once) a home
// folder of 1,000,000 entries under DIR (default /tmp/vessa-cancel-tree): ten folders in
// Library/Caches, each of 100 folders of 1,000 empty files, which the cache discovery sizes
// and the file index walks. Then, for each delay, it starts the whole probe registry over
// that home, cancels the scan after the delay and times how long the handle waits until every
// thread of the scan has ended. It also counts the process's threads before and after.
// It never deletes anything.

#include "engine/ScanEngine.h"
#include "engine/SignificanceEngine.h"
#include "platform/HomePlaces.h"
#include "platform/Stream.h"
#include "probes/BoundedSizeCalculator.h"
#include "probes/DiskSizeCalculator.h"
#include "probes/ProbeRegistry.h"
#include "probes/SizingConcurrencyLimiter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vessa;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int cacheFolders = 10;
constexpr int foldersEach = 100;
constexpr int filesEach = 1000;

bool makeTree(const std::string& home)
{
    const std::string caches = home + "/Library/Caches";
    if (!QDir().mkpath(QFile::decodeName(caches.c_str()))) return false;
    for (int c = 0; c < cacheFolders; ++c) {
        const std::string cache = caches + "/cache" + std::to_string(c);
        ::mkdir(cache.c_str(), 0755);
        for (int d = 0; d < foldersEach; ++d) {
            const std::string folder = cache + "/f" + std::to_string(d);
            ::mkdir(folder.c_str(), 0755);
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0) return false;
            for (int f = 0; f < filesEach; ++f) {
                const std::string name = "file" + std::to_string(f);
                const int file = ::openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (file >= 0) ::close(file);
            }
            ::close(fd);
        }
    }
    return true;
}

// Names of the threads other than the main one.
std::string otherThreadNames()
{
    std::string names;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.' || std::to_string(::getpid()) == entry->d_name) continue;
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(QString::fromLatin1(entry->d_name)));
            if (comm.open(QIODevice::ReadOnly)) names += " " + comm.readAll().trimmed().toStdString();
        }
        ::closedir(tasks);
    }
    return names;
}

int threadCount()
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] != '.') ++count;
        }
        ::closedir(tasks);
    }
    return count;
}

double milliseconds(Steady::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string tree = "/tmp/vessa-cancel-tree";
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--tree" && i + 1 < argc) {
            tree = argv[++i];
        } else if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: vessa-cancel [--tree DIR] [--runs N]\n");
            return 2;
        }
    }
    const std::string marker = tree + "/.complete";
    if (::access(marker.c_str(), F_OK) != 0) {
        std::fprintf(stderr, "building %d entries under %s...\n", cacheFolders * foldersEach * (filesEach + 1),
                     tree.c_str());
        if (!makeTree(tree)) {
            std::fprintf(stderr, "vessa-cancel: cannot build the tree\n");
            return 1;
        }
        const int fd = ::open(marker.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
    }

    const HomePlaces places = HomePlaces::at(QFile::decodeName(tree.c_str()));
    const auto size = std::make_shared<BoundedSizeCalculator>(std::make_shared<DiskSizeCalculator>(),
                                                              std::make_shared<SizingConcurrencyLimiter>(10));

    // One uncancelled scan first: it warms the cache and tells how long a whole scan takes.
    {
        const ScanEngine engine(ProbeRegistry::allProbes(), size, SignificanceEngine(), 5, std::nullopt,
                                QSet<QString>{}, places);
        const auto started = Steady::now();
        StreamHandle handle = engine.scan(directPoster(), [](ScanDelta) {});
        handle.wait();
        std::printf("whole scan, not cancelled: %.1f ms\n", milliseconds(Steady::now() - started));
    }

    const int baseline = threadCount();
    std::printf("threads before the scans: %d\n", baseline);
    std::printf("%8s %6s %10s %12s  %s\n", "delay", "run", "running", "cancel->end", "threads: during->after the wait->10 ms later");
    double worst = 0;
    for (const int delay : {20, 100, 300}) {
        for (int run = 0; run < runs; ++run) {
            std::atomic<bool> ended{false};
            ScanEngine::Services services;
            services.onScanEnded = [&ended] { ended = true; };
            const ScanEngine engine(ProbeRegistry::allProbes(), size, SignificanceEngine(), 5, std::nullopt,
                                    QSet<QString>{}, places, services);
            StreamHandle handle = engine.scan(directPoster(), [](ScanDelta) {});
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            const bool running = !ended.load();
            const int during = threadCount();
            const auto cancelled = Steady::now();
            handle.cancelAndWait();
            const double took = milliseconds(Steady::now() - cancelled);
            const int after = threadCount();
            const std::string left = after > baseline ? otherThreadNames() : std::string();
            // Qt's pool threads are detached: one that has finished may still be leaving the process.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int settled = threadCount();
            if (running) worst = std::max(worst, took);
            std::printf("%6d ms %6d %10s %9.2f ms %3d->%d->%d%s\n", delay, run, running ? "yes" : "no", took, during,
                        after, settled, left.c_str());
        }
    }
    std::printf("slowest cancel of a running scan: %.2f ms\n", worst);
    return 0;
}
