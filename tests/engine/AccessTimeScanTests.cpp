/*
 * Checks that a full scan with every registry probe leaves the access times it reads unchanged. As
 * a result, a Downloads folder last opened long ago is still listed as unopened on a second scan.
 * scanWholeRegistry builds a ScanEngine with disk sizing behind a concurrency limiter and a fake
 * command runner. It then blocks until the completion callback fires and keeps the report from the
 * Finalize delta. accessTime uses lstat, so links are not followed, and compares whole seconds
 * only.
 */
#include "engine/ScanEngine.h"
#include "probes/BoundedSizeCalculator.h"
#include "probes/DiskSizeCalculator.h"
#include "probes/ProbeRegistry.h"
#include "probes/SizingConcurrencyLimiter.h"

#include "support/FakeCommandRunner.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>

namespace vessa {
namespace {

using test::TempHome;

time_t accessTime(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_atim.tv_sec;
}

std::optional<ScanReport> scanWholeRegistry(const QString& home)
{
    auto size = std::make_shared<BoundedSizeCalculator>(std::make_shared<DiskSizeCalculator>(),
                                                        std::make_shared<SizingConcurrencyLimiter>(10));
    ScanEngine::Services services;
    services.runner = std::make_shared<test::FakeCommandRunner>();  // no real docker, du or simulator tool
    const ScanEngine engine(ProbeRegistry::allProbes(), size, SignificanceEngine(), 5, std::nullopt, QSet<QString>{},
                            HomePlaces::at(home), services);
    std::optional<ScanReport> report;
    std::promise<void> finished;
    StreamHandle handle = engine.scan(
        directPoster(),
        [&](ScanDelta delta) {
            // The report is taken from the Finalize delta; all other deltas are ignored here.
            if (auto* last = std::get_if<Finalize>(&delta)) report = std::move(last->report);
        },
        [&] { finished.set_value(); });
    // Blocking here keeps report and finished alive for the whole scan, since both callbacks
    // capture them by reference.
    finished.get_future().wait();
    return report;
}

bool listsUnopened(const ScanReport& report, const QString& path)
{
    for (const CleanupGroup& group : report.groups) {
        // Only the downloads.unopened group counts, and the item is matched by its url.
        if (group.id != QLatin1String("downloads.unopened")) continue;
        for (const ScannableItem& item : group.items) {
            if (item.url == path) return true;
        }
    }
    return false;
}

// A scan used to reset the access time of every folder it sized, so a folder not opened for
// 100 days dropped out of "not opened for 90 days" after the first scan.
TEST(WholeScan, KeepsTheAccessTimesItReadsSoUnopenedFoldersStayUnopened)
{
    TempHome home;
    home.makeFile("Downloads/OldProject/src/main.c", 5000);
    home.makeFile("Downloads/OldProject/notes.txt", 100);
    const QString project = home.at("Downloads/OldProject");
    // Both the project folder and its src subfolder are aged, because sizing walks into both.
    const time_t longAgo = ::time(nullptr) - 100 * 86400;
    for (const QString& path : {project, home.at("Downloads/OldProject/src")}) {
        // The first timespec sets the access time; UTIME_OMIT leaves the modification time as it
        // is, and AT_SYMLINK_NOFOLLOW acts on the path itself.
        const struct timespec times[2] = {{longAgo, 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    // Two scans show that the first one did not change what the second one sees.
    for (const char* scan : {"first scan", "second scan"}) {
        SCOPED_TRACE(scan);
        const auto report = scanWholeRegistry(home.path());
        ASSERT_TRUE(report.has_value());
        EXPECT_TRUE(listsUnopened(*report, project));
        // Exact equality: any access during the scan would move the time forward.
        EXPECT_EQ(accessTime(project), longAgo);
        EXPECT_EQ(accessTime(home.at("Downloads/OldProject/src")), longAgo);
    }
}

}  // namespace
}  // namespace vessa
