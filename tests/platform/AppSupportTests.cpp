#include "platform/AppSupport.h"

#include "support/ScopedEnvironment.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A save through a link used to check the file, write its temporary and rename it over the
// file's path: a document that took the path in between was replaced by the settings. The
// file is now replaced only while it is the very file that was read; anything else in its
// place stays as it is, and no temporary is left behind.
TEST(AppSupport, ALinkedFileIsReplacedOnlyWhileItIsTheFileThatWasRead)
{
    const QByteArray stored = R"({"vessa.a":true})";
    const QByteArray document = "the user's thesis\n";
    enum Meanwhile { nothing, documentSwappedIn, rewrittenByAnother, removed, linkPutInItsPlace };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        bool replaced;
        QByteArray afterwards;  // at the file's path
    };
    const Case cases[] = {
        {"nothing happened", nothing, true, "new"},
        {"a document swapped into its place", documentSwappedIn, false, document},
        {"written anew by another writer", rewrittenByAnother, false, R"({"vessa.b":true})"},
        {"removed", removed, false, "<missing>"},
        {"a link put in its place", linkPutInItsPlace, false, document},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString target = home.makeFile("dotfiles/defaults.json", stored);
        const QString aside = home.makeFile("Documents/thesis.txt", document);
        const QString link = home.makeLink(".config/Vessa/defaults.json", target);
        auto linked = AppSupport::LinkedFile::open(link, home.path(), 1024);
        ASSERT_TRUE(linked.has_value());
        EXPECT_EQ(linked->bytes(), stored);
        const QByteArray targetPath = QFile::encodeName(target);
        const QByteArray asidePath = QFile::encodeName(aside);
        switch (c.meanwhile) {
            case nothing: break;
            case documentSwappedIn:
                ASSERT_EQ(
                    ::renameat2(AT_FDCWD, asidePath.constData(), AT_FDCWD, targetPath.constData(), RENAME_EXCHANGE), 0);
                break;
            case rewrittenByAnother: ASSERT_TRUE(AppSupport::writeAtomically(target, R"({"vessa.b":true})")); break;
            case removed: ASSERT_TRUE(QFile::remove(target)); break;
            case linkPutInItsPlace:
                ASSERT_TRUE(QFile::remove(target));
                ASSERT_EQ(::symlink(asidePath.constData(), targetPath.constData()), 0);
                break;
        }
        EXPECT_EQ(linked->replace("new"), c.replaced);
        EXPECT_EQ(test::fileContents(target), c.afterwards);
        // The document, wherever it is, is never written; a swap leaves the store at its place.
        EXPECT_EQ(test::fileContents(aside), c.meanwhile == documentSwappedIn ? stored : document);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(test::holdsOnly(home.at(".config/Vessa"), {"defaults.json"})) << "no temporary left";
        EXPECT_TRUE(test::holdsOnly(home.at("dotfiles"), {"defaults.json"}));
    }
}

// Saves of one store in two processes exclude each other through a file of ours beside the
// store. Anything else at its name is never followed, written or removed: no lock, and the
// caller's save fails.
TEST(AppSupport, ASaveLockIsTakenOnlyOnAFileOfOurOwn)
{
    enum Kind { none, ownFile, linkToFile, linkToNothing, folder, fifo };
    struct Case {
        const char* name;
        Kind kind;
        bool taken;
    };
    const Case cases[] = {
        {"nothing yet", none, true},
        {"the lock file of an earlier save", ownFile, true},
        {"a link to a file", linkToFile, false},
        {"a link to nothing", linkToNothing, false},
        {"a folder", folder, false},
        {"a FIFO", fifo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString store = home.at("config/Vessa/defaults.json");
        const QString lockName = home.at("config/Vessa/.vessa-lock.defaults.json");
        const QString elsewhere = home.makeFile("Documents/notes.txt", QByteArray("notes"));
        const QByteArray path = QFile::encodeName(lockName);
        if (c.kind != none) home.makeFolder("config/Vessa");
        if (c.kind == ownFile) home.makeFile("config/Vessa/.vessa-lock.defaults.json", QByteArray());
        if (c.kind == linkToFile) home.makeLink("config/Vessa/.vessa-lock.defaults.json", elsewhere);
        if (c.kind == linkToNothing) home.makeLink("config/Vessa/.vessa-lock.defaults.json", home.at("absent"));
        if (c.kind == folder) home.makeFolder("config/Vessa/.vessa-lock.defaults.json");
        if (c.kind == fifo) {
            ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        }
        {
            const auto lock = AppSupport::SaveLock::take(store);
            EXPECT_EQ(lock.has_value(), c.taken);
            if (lock) {
                // Held: another taker (another process's save) has to wait.
                const int other = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(other, 0);
                EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
                ::close(other);
            }
        }
        if (c.taken) {
            // Released with the object.
            const int other = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(other, 0);
            EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
            ::close(other);
        }
        EXPECT_EQ(test::fileContents(elsewhere), "notes");
        EXPECT_FALSE(QFileInfo::exists(home.at("absent")));
        EXPECT_EQ(QFileInfo(lockName).isDir(), c.kind == folder);
        EXPECT_FALSE(QFileInfo::exists(store)) << "taking the lock writes no store";
    }
}
