#include "platform/AppSupport.h"

#include "support/ScopedEnvironment.h"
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
