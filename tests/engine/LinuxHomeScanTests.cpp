/*
 * Runs the whole scan engine, with the registry's probes, over temporary homes laid out the Linux
 * way and the Mac way. Each table row must be found in its group with the expected enrichment key
 * and a size equal to what du reports. Services are fakes: a manual clock fixed at scanDate, a
 * fake command runner, and locations derived from the temporary home. A second test links folders
 * of one layout into the other and checks that each linked place is listed once.
 */
#include "engine/ScanEngine.h"
#include "platform/Locations.h"
#include "platform/Stream.h"
#include "probes/BoundedSizeCalculator.h"
#include "probes/DiskSizeCalculator.h"
#include "probes/InstallerProbe.h"
#include "probes/ProbeRegistry.h"
#include "probes/SizingConcurrencyLimiter.h"
#include "support/FakeCommandRunner.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>

using namespace vessa;
using vessa::test::TempHome;

namespace {

constexpr qint64 mebibyte = 1'048'576;
const QDateTime scanDate(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
// Earlier than scanDate, so rows marked old carry a modification time that date-based groups treat
// as old at scan time.
const QDateTime longAgo(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);

enum class Key { bundle, url, installer };

// One thing a probe or bucket of the table finds, where each home layout keeps it.
struct Row {
    const char* group;
    // The Linux paths use escaped UTF-8 folder names, so the probes must find them through
    // user-dirs.dirs and not by fixed English names.
    const char* linuxPath;  // relative to home; the folders are those user-dirs.dirs names
    const char* macPath;
    Key key;
    // Defaults: a 4096-byte folder that is not aged; file rows and larger or aged rows override
    // these.
    qint64 bytes = 4096;
    bool folder = true;
    bool old = false;
};

const Row rows[] = {
    {"cache.pip", ".cache/pip", "Library/Caches/pip", Key::bundle},
    {"cache.yarn", ".cache/yarn", "Library/Caches/Yarn", Key::bundle},
    {"cache.poetry", ".cache/pypoetry", "Library/Caches/pypoetry", Key::bundle},
    {"cache.go", ".cache/go-build", "Library/Caches/go-build", Key::bundle},
    {"cache.pnpm", ".local/share/pnpm/store", "Library/pnpm/store", Key::bundle},
    {"cache.homebrew", ".cache/Homebrew", "Library/Caches/Homebrew", Key::url},
    {"cache.cocoapods", ".cache/CocoaPods", "Library/Caches/CocoaPods", Key::bundle},
    {"cache.swiftpm", ".cache/org.swift.swiftpm", "Library/Caches/org.swift.swiftpm", Key::url},
    {"cache.jetbrains", ".cache/JetBrains/IdeaIC2024.1", "Library/Caches/JetBrains/IdeaIC2024.1", Key::url},
    {"trash", ".local/share/Trash/files/album", ".Trash/album", Key::url},
    {"trash", ".local/share/Trash/files/notes.txt", ".Trash/notes.txt", Key::url, 8192, false},
    {"downloads.stale", "Transfer\xc3\xaancias/disk.iso", "Downloads/disk.iso", Key::url, 51 * mebibyte, false, true},
    {"downloads.unopened", "Transfer\xc3\xaancias/paper.pdf", "Downloads/paper.pdf", Key::url, 8192, false, true},
    {"installers.forgotten", "Transfer\xc3\xaancias/tool_1.2_amd64.deb", "Downloads/Tool.dmg", Key::installer, 8192,
     false},
    {"installers.forgotten", "\xc3\x81rea de Trabalho/setup.run", "Desktop/Setup.pkg", Key::installer, 8192, false},
    {"installers.forgotten", "Transfer\xc3\xaancias/tool-2.rpm", "Downloads/tool.xip", Key::installer, 8192, false},
    {"discover.caches", ".cache/thumbnails", "Library/Caches/thumbnails", Key::bundle, 11 * mebibyte},
};

// Written only into the Linux home, mapping the desktop and download folders to the escaped names
// the rows use.
const QByteArray userDirs =
    "XDG_DESKTOP_DIR=\"$HOME/\xc3\x81rea de Trabalho\"\n"
    "XDG_DOWNLOAD_DIR=\"$HOME/Transfer\xc3\xaancias\"\n";

// Bytes on disk as du counts them.
qint64 duBytes(const QString& path)
{
    QProcess du;
    // -sB1 prints one total in bytes, and "--" ends option parsing so a path cannot be read as an
    // option.
    du.start(QStringLiteral("du"), {QStringLiteral("-sB1"), QStringLiteral("--"), path});
    // A timeout gives -1, which cannot match any scanned size.
    if (!du.waitForFinished(10'000)) return -1;
    // du prints the size, a tab, then the path, so the first tab-separated field is the byte
    // count.
    return QString::fromUtf8(du.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0).toLongLong();
}

// Bundle keys use the last path segment, url keys the full path, and installer keys come from
// InstallerProbe itself.
EnrichmentKey expectedKey(Key key, const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    switch (key) {
        case Key::bundle: return EnrichmentKey{"bundle:" + name};
        case Key::url: return EnrichmentKey{"url:" + path};
        case Key::installer: return InstallerProbe::installerKey(name);
    }
    return {};
}

void lay(TempHome& home, const QString& relative, qint64 bytes, bool folder, bool old)
{
    // A folder row gets its bytes as a data.bin file inside it.
    const QString file = folder ? relative + "/data.bin" : relative;
    home.makeFile(file, bytes);
    if (old) {
        home.setModified(file, longAgo);
        // The folder's own time is set too, since setting the file's time does not age its folder.
        if (folder) home.setModified(relative, longAgo);
    }
}

// The groups of a scan of home by the registry's probes of the table, by group id.
std::map<QString, std::vector<ScannableItem>> scan(const TempHome& home)
{
    // Limits the engine to the groups the table names, so unrelated probes add nothing.
    QSet<QString> ids;
    for (const Row& row : rows) ids.insert(QString::fromLatin1(row.group));
    ScanEngine::Services services;
    services.clock = std::make_shared<test::ManualClock>(scanDate);
    services.runner = std::make_shared<test::FakeCommandRunner>();
    const HomePlaces places = HomePlaces::at(home.path());
    services.locations = std::make_shared<const Locations>(places, Locations::Environment{});
    const auto size = std::make_shared<BoundedSizeCalculator>(std::make_shared<DiskSizeCalculator>(),
                                                              std::make_shared<SizingConcurrencyLimiter>(10));
    const ScanEngine engine(ProbeRegistry::allProbes(), size, SignificanceEngine(services.clock), 5, ids,
                            QSet<QString>{}, places, services);

    std::mutex mutex;
    std::optional<ScanReport> report;
    std::promise<void> finished;
    // Only the Finalize delta carries the report; the other deltas are ignored here.
    StreamHandle handle = engine.scan(
        directPoster(),
        [&](ScanDelta delta) {
            std::lock_guard lock(mutex);
            if (auto* last = std::get_if<Finalize>(&delta)) report = std::move(last->report);
        },
        [&] { finished.set_value(); });
    // Waits up to a minute for completion; if no report arrived, the map stays empty and each row
    // check fails.
    EXPECT_EQ(finished.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    std::lock_guard lock(mutex);
    std::map<QString, std::vector<ScannableItem>> groups;
    if (report) {
        for (const CleanupGroup& group : report->groups) groups[group.id] = group.items;
    }
    return groups;
}

const ScannableItem* itemAt(const std::map<QString, std::vector<ScannableItem>>& groups, const char* group,
                            const QString& path)
{
    const auto found = groups.find(QString::fromLatin1(group));
    if (found == groups.end()) return nullptr;
    for (const ScannableItem& item : found->second) {
        if (item.url == path) return &item;
    }
    return nullptr;
}

}  // namespace

TEST(LinuxHomeScan, EveryPlaceOfBothLayoutsIsFoundAlikeAndSizedAsDuSizesIt)
{
    for (const bool linux : {true, false}) {
        SCOPED_TRACE(linux ? "Linux layout" : "Mac layout");
        TempHome home;
        // Only the Linux layout gets user-dirs.dirs; the Mac layout uses its standard folders.
        if (linux) home.makeFile(".config/user-dirs.dirs", userDirs);
        for (const Row& row : rows) lay(home, linux ? row.linuxPath : row.macPath, row.bytes, row.folder, row.old);

        const auto groups = scan(home);
        for (const Row& row : rows) {
            const QString path = home.at(QString::fromUtf8(linux ? row.linuxPath : row.macPath));
            SCOPED_TRACE(path.toStdString());
            const ScannableItem* item = itemAt(groups, row.group, path);
            ASSERT_NE(item, nullptr) << row.group;
            EXPECT_EQ(item->enrichmentKey, expectedKey(row.key, path));
            // Each size must equal du's block-based total, not the number of bytes written.
            EXPECT_EQ(item->size, duBytes(path));
        }
    }
}

// .cache/yarn links to the Mac Yarn cache and .Trash links to the Linux trash files, so each place
// is reachable both ways. Each is listed once, under the path where it really lives.
TEST(LinuxHomeScan, AFolderLinkedBetweenTheLayoutsCountsOnce)
{
    TempHome home;
    lay(home, "Library/Caches/Yarn", 4096, true, false);
    home.makeLink(".cache/yarn", home.at("Library/Caches/Yarn"));
    lay(home, ".local/share/Trash/files/notes.txt", 4096, false, false);
    home.makeLink(".Trash", home.at(".local/share/Trash/files"));

    const auto groups = scan(home);
    ASSERT_TRUE(groups.contains("cache.yarn"));
    ASSERT_EQ(groups.at("cache.yarn").size(), 1u);
    EXPECT_EQ(groups.at("cache.yarn").front().url, home.at("Library/Caches/Yarn"));
    ASSERT_TRUE(groups.contains("trash"));
    ASSERT_EQ(groups.at("trash").size(), 1u);
    EXPECT_EQ(groups.at("trash").front().url, home.at(".local/share/Trash/files/notes.txt"));
}
