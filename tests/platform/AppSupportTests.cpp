#include "platform/AppSupport.h"

#include "support/ScopedEnvironment.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vessa;

TEST(AppSupport, FolderFollowsTheDataHome)
{
    test::ScopedEnvironment env;
    env.set("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(AppSupport::vessaDirectory(), "/srv/data/Vessa");
    EXPECT_EQ(AppSupport::fileURL("scan-cache.json"), "/srv/data/Vessa/scan-cache.json");
}

TEST(AppSupport, AtomicWriteCreatesTheFolderAndReplacesTheFileWhole)
{
    test::TempHome dir;
    const QString file = dir.at("a/b/file.json");
    ASSERT_TRUE(AppSupport::writeAtomically(file, "first version, longer"));
    ASSERT_TRUE(AppSupport::writeAtomically(file, "second"));
    EXPECT_EQ(test::fileContents(file), "second");
    EXPECT_FALSE(AppSupport::writeAtomically(dir.makeFile("plain") + "/below/file.json", "x"));
}

TEST(SerializedFileWriter, AnOlderSnapshotNeverLandsAfterANewerOne)
{
    test::TempHome dir;
    const QString file = dir.at("cache.json");
    SerializedFileWriter writer;
    const auto older = writer.takeTicket();
    const auto newer = writer.takeTicket();
    EXPECT_TRUE(writer.write(newer, file, "new"));
    EXPECT_FALSE(writer.write(older, file, "old"));
    EXPECT_EQ(test::fileContents(file), "new");

    const auto clearTicket = writer.takeTicket();
    const auto lateWrite = writer.takeTicket();
    EXPECT_TRUE(writer.remove(clearTicket, file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(writer.write(lateWrite, file, "after clear"));
    EXPECT_EQ(test::fileContents(file), "after clear");

    const auto stale = older;
    EXPECT_FALSE(writer.remove(stale, file));
    EXPECT_TRUE(QFileInfo::exists(file));
}

// A write the disk cannot take in full used to replace a good file with an empty or cut one
// and report success: small writes were buffered and their failure surfaced only at commit.
TEST(AppSupport, AFullDiskKeepsThePreviousFileByteForByte)
{
    const qsizetype sizes[] = {300, 16'000, 17'000, 200'000};
    test::TempHome home;
    const QString folder = home.makeFolder("Vessa");
    const QString file = folder + "/store.json";
    const QByteArray good(300, 'g');
    enum : int { passed = 0, goodWriteFailed, notFilled, reportedSuccess, fileChanged, leftoverStayed };
    const auto outcome = test::onSmallDisk(folder, [&] {
        if (!AppSupport::writeAtomically(file, good)) return int(goodWriteFailed);
        if (!test::fillUp(folder)) return int(notFilled);
        for (const qsizetype size : sizes) {
            if (AppSupport::writeAtomically(file, QByteArray(size, 'n'))) return int(reportedSuccess);
            if (test::fileContents(file) != good) return int(fileChanged);
            if (!test::holdsOnly(folder, {"store.json", "filler"})) return int(leftoverStayed);
        }
        return int(passed);
    });
    if (!outcome) GTEST_SKIP() << "mounting a small file system needs privileges this run lacks";
    EXPECT_EQ(*outcome, passed);
}

TEST(AppSupport, AWriteReplacesALinkAtTheFileAndNeverWritesThroughIt)
{
    struct Case {
        const char* name;
        bool targetExists;
    };
    const Case cases[] = {{"link to a file elsewhere", true}, {"link to nothing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString target = c.targetExists ? home.makeFile("elsewhere/target.json", QByteArray("precious"))
                                              : home.at("elsewhere/absent.json");
        const QString file = home.makeLink("Vessa/store.json", target);
        ASSERT_TRUE(AppSupport::writeAtomically(file, "new"));
        EXPECT_FALSE(QFileInfo(file).isSymLink());
        EXPECT_EQ(AppSupport::readOwnFile(file), QByteArray("new"));
        EXPECT_EQ(test::fileContents(target), c.targetExists ? QByteArray("precious") : QByteArray("<missing>"));
    }
}

TEST(AppSupport, ALinkedFileCountsOnlyWhenItIsARegularFileInsideTheHome)
{
    test::TempHome home;
    test::TempHome outside;
    const QString kept = home.makeFile("dotfiles/defaults.json", QByteArray("{}"));
    home.makeFile("dotfiles/other.json", QByteArray("{}"));
    home.makeFolder("dotfiles/folder");
    outside.makeFile("defaults.json", QByteArray("{}"));
    struct Case {
        const char* name;
        QString target;  // empty: a regular file, no link
        bool followed;
    };
    const Case cases[] = {
        {"file in the home", kept, true},
        {"relative link into the home", "../dotfiles/other.json", true},
        {"link to a link to a file in the home", home.makeLink("dotfiles/hop.json", kept), true},
        {"file outside the home", outside.at("defaults.json"), false},
        {"folder in the home", home.at("dotfiles/folder"), false},
        {"nothing", home.at("dotfiles/absent.json"), false},
        {"a device", "/dev/zero", false},
        {"no link at all", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("config/%1.json").arg(&c - cases);
        const QString path = c.target.isEmpty() ? home.makeFile(name, QByteArray("{}")) : home.makeLink(name, c.target);
        const auto linked = AppSupport::linkedFileInside(path, home.path());
        EXPECT_EQ(linked.has_value(), c.followed);
        if (linked) {
            EXPECT_EQ(QFileInfo(*linked).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
        }
        EXPECT_FALSE(AppSupport::linkedFileInside(path, QString()).has_value()) << "no home, no link followed";
    }
}
