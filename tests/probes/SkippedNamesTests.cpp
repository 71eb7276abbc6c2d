// Entries whose names are not valid text cannot be shown, so no probe offers them; every probe
// that lists a folder counts them under that folder, so the window can say how many were left.
#include "ProbeTestSupport.h"

#include "probes/ProbeRegistry.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::test {
namespace {

// Finds a registry probe by metadata id; returns null when none matches, which the caller asserts
// against.
std::shared_ptr<const ScanProbe> registryProbe(const QString& id)
{
    for (const auto& probe : ProbeRegistry::allProbes()) {
        if (probe->metadata().id == id) return probe;
    }
    return nullptr;
}

// An entry under folder whose name is the given bytes (Latin-1, not UTF-8), removed with the
// object: the temporary home cannot remove what it cannot name.
class Unnameable {
public:
    // The folder goes through QFile::encodeName, and the raw name bytes are appended untouched, so
    // the entry on disk carries exactly those bytes.
    Unnameable(const QString& folder, const QByteArray& name, bool directory)
        : path_(QFile::encodeName(folder) + '/' + name), directory_(directory)
    {
        EXPECT_TRUE(QDir().mkpath(folder));
        if (directory_) {
            // A directory gets one data file so that it is not empty.
            EXPECT_EQ(::mkdir(path_.constData(), 0755), 0);
            write(path_ + "/data");
        } else {
            write(path_);
        }
    }
    ~Unnameable()
    {
        // The data file goes first, because rmdir only removes an empty directory.
        if (directory_) ::unlink((path_ + "/data").constData());
        directory_ ? ::rmdir(path_.constData()) : ::unlink(path_.constData());
    }
    Unnameable(const Unnameable&) = delete;
    Unnameable& operator=(const Unnameable&) = delete;

private:
    static void write(const QByteArray& path)
    {
        // O_EXCL makes creation fail if the path already exists, such as a leftover from an
        // earlier run.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        EXPECT_GE(fd, 0) << path.toStdString();
        if (fd < 0) return;
        EXPECT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }

    QByteArray path_;
    bool directory_;
};

TEST(SkippedNames, AFolderCountsOnceWhateverHowManyListedIt)
{
    // A folder keeps the largest count it was given rather than a sum: Downloads gets 2, 2 and 1,
    // then 3 from the merged set, and ends at 3. A zero count adds no entry, so the total is 3 + 1
    // = 4.
    SkippedNames skipped;
    skipped.add("/h/Downloads", 2);
    skipped.add("/h/Downloads", 2);
    skipped.add("/h/Downloads", 1);
    skipped.add("/h/.cache", 0);
    SkippedNames other;
    other.add("/h/Downloads", 3);
    other.add("/h/Trash", 1);
    skipped.add(other);
    EXPECT_EQ(skipped.byFolder, (std::map<QString, qint64>{{"/h/Downloads", 3}, {"/h/Trash", 1}}));
    EXPECT_EQ(skipped.total(), 4);
}

TEST(SkippedNames, EveryProbeThatListsAFolderCountsTheNamesItLeavesOut)
{
    struct Case {
        const char* probe;
        const char* folder;  // relative to home
        QByteArray name;
        bool directory;
    };
    // Some folders are listed by more than one probe, and each pairing is a separate case with its
    // own home, so only that probe's folder holds the entry.
    const Case cases[] = {
        {"trash", ".local/share/Trash/files", "relat\xf3rio.pdf", false},
        {"trash", ".Trash", "relat\xf3rio.pdf", false},
        {"downloads.stale", "Downloads", "instala\xe7\xe3o-antiga.iso", false},
        {"downloads.unopened", "Downloads", "instala\xe7\xe3o-antiga.iso", false},
        {"installers.forgotten", "Downloads", "ferramenta-\xe7.deb", false},
        {"installers.forgotten", "Desktop", "ferramenta-\xe7.run", false},
        {"discover.caches", ".cache", "caf\xe9", true},
        {"discover.appSupport", "Library/Application Support", "com.caf\xe9.app", true},
        {"cache.jetbrains", ".cache/JetBrains", "Idea\xe9", true},
        {"cache.nuget", ".nuget/packages", "pacote\xe9", true},
        {"logs.stale", "Library/Logs", "caf\xe9.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.probe) + " in " + c.folder);
        TempHome home;
        const QString folder = home.at(QString::fromLatin1(c.folder));
        // The entry lives until the end of the iteration, which covers the probe's run.
        const Unnameable entry(folder, c.name, c.directory);
        const auto probe = registryProbe(QString::fromLatin1(c.probe));
        ASSERT_NE(probe, nullptr);

        // A calculator with no sizes set, so the result depends only on the listing.
        const ProbeResult result = probe->run(probeContext(home.path(), std::make_shared<PathSizeCalculator>()));
        // Exactly one name left out, keyed by the folder's absolute path, and no group means the
        // entry was not offered either.
        EXPECT_EQ(result.skippedNames.byFolder, (std::map<QString, qint64>{{folder, 1}}));
        EXPECT_FALSE(result.group.has_value());
    }
}

}  // namespace
}  // namespace vessa::test
