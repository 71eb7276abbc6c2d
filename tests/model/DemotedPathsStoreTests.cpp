/*
 * Exercises DemotedPathsStore against real files under a test::TempHome. It loads a versioned JSON
 * list into a set of standardized paths, reads any file it cannot fully accept as an empty set,
 * and clears only the file at the store's own path.
 */
#include "model/DemotedPathsStore.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vessa;

TEST(DemotedPathsStore, ReadsStandardizedPathsAndCollapsesDuplicates)
{
    test::TempHome dir;
    const QString file = dir.makeFile(
        "demoted-paths.json",
        QByteArray(
            R"({"schemaVersion":1,"paths":["~/Library/Caches/x","/a//b/./c","/a/b/c/","/p/q/../r"],"extra":true})"));
    // The second argument is the home that replaces a leading "~". "/a//b/./c" and "/a/b/c/" both
    // standardize to "/a/b/c", so four entries load as three, and the unknown "extra" key does not
    // spoil the file.
    const QSet<QString> loaded = DemotedPathsStore(file, "/home/ana").load();
    const QSet<QString> expected = {"/home/ana/Library/Caches/x", "/a/b/c", "/p/r"};
    EXPECT_EQ(loaded, expected);
}

TEST(DemotedPathsStore, ForeignOrDamagedFilesReadAsEmpty)
{
    const char* bodies[] = {
        R"({"schemaVersion":2,"paths":["/a"]})",
        R"({"schemaVersion":1})",
        R"({"schemaVersion":1,"paths":["/a",3]})",
        R"({"paths":["/a"]})",
        R"({"schemaVersion":"1","paths":["/a"]})",
        R"([1,2])",
        "not json",
        "",
    };
    test::TempHome dir;
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const QString file = dir.makeFile("demoted-paths.json", QByteArray(body));
        EXPECT_TRUE(DemotedPathsStore(file).load().isEmpty());
    }
    EXPECT_TRUE(DemotedPathsStore(dir.at("missing.json")).load().isEmpty());
}

TEST(DemotedPathsStore, ClearRemovesOnlyTheFile)
{
    test::TempHome dir;
    const QString target = dir.makeFile("elsewhere/keep.json", QByteArray(R"({"schemaVersion":1,"paths":["/a"]})"));
    // The store's path is a symbolic link, so clear has to delete the link itself and leave the
    // file it points to in place.
    const QString link = dir.makeLink("demoted-paths.json", target);
    DemotedPathsStore store(link);
    store.clear();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(store.load().isEmpty());

    const QString real = dir.makeFile("demoted-paths.json", QByteArray(R"({"schemaVersion":1,"paths":["/a"]})"));
    EXPECT_EQ(store.load().size(), 1);
    store.clear();
    EXPECT_FALSE(QFileInfo::exists(real));
    store.clear();  // a missing file is no failure
    EXPECT_TRUE(store.load().isEmpty());
}
