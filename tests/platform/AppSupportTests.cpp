#include "platform/AppSupport.h"

#include "support/OtherFileSystem.h"
#include "support/ScopedEnvironment.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

namespace {

// Another program's write of the file where it stands, as an editor that saves in place does.
bool rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

// A save through a link used to check the file, write its temporary and rename it over the
// file's path: a document that took the path in between was replaced by the settings. The
// file is now replaced only while it is the very file that was read, holding the bytes that
// were read: a write in place in between, whatever its length, was lost too. Anything else in
// its place, or written into it, stays as it is, and no temporary is left behind.
TEST(AppSupport, ALinkedFileIsReplacedOnlyWhileItIsTheFileThatWasRead)
{
    const QByteArray stored = R"({"vessa.a":true})";
    const QByteArray document = "the user's thesis\n";
    enum Meanwhile {
        nothing,
        documentSwappedIn,
        rewrittenByAnother,
        rewrittenInPlace,
        rewrittenInPlaceAtTheSameLength,
        removed,
        linkPutInItsPlace
    };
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
        {"rewritten in place", rewrittenInPlace, false, R"({"vessa.b":false})"},
        {"rewritten in place at the same length", rewrittenInPlaceAtTheSameLength, false, R"({"vessa.b":true})"},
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
            case rewrittenInPlace: ASSERT_TRUE(rewriteInPlace(target, R"({"vessa.b":false})")); break;
            case rewrittenInPlaceAtTheSameLength: ASSERT_TRUE(rewriteInPlace(target, R"({"vessa.b":true})")); break;
            case removed: ASSERT_TRUE(QFile::remove(target)); break;
            case linkPutInItsPlace:
                ASSERT_TRUE(QFile::remove(target));
                ASSERT_EQ(::symlink(asidePath.constData(), targetPath.constData()), 0);
                break;
        }
        EXPECT_EQ(linked->replace("new"),
                  c.replaced ? AppSupport::ReplaceOutcome::replaced : AppSupport::ReplaceOutcome::changedSinceRead);
        EXPECT_EQ(test::fileContents(target), c.afterwards);
        // The document, wherever it is, is never written; a swap leaves the store at its place.
        EXPECT_EQ(test::fileContents(aside), c.meanwhile == documentSwappedIn ? stored : document);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(test::holdsOnly(home.at(".config/Vessa"), {"defaults.json"})) << "no temporary left";
        EXPECT_TRUE(test::holdsOnly(home.at("dotfiles"), {"defaults.json"}));
    }
}

// A save of our own file read it under its lock and then renamed its new file over whatever stood
// there: another program's save that landed in between (a new file renamed over, the file
// rewritten in place, a file made where there was none) disappeared. A save that read the file
// now takes the place only of what it read: the same entry, with the same bytes. Anything else
// stays in the place, the save writes nothing and says so, and no temporary is left. A link
// there is replaced as read, its target never written.
TEST(AppSupport, AWriteAfterAReadTakesOnlyThePlaceOfWhatWasRead)
{
    const QByteArray ours = R"({"vessa.a":"0"})";
    const QByteArray theirs = R"({"vessa.a":"0","vessa.theirs":"1"})";
    const QByteArray document = "the user's notes\n";
    enum Before { nothingThere, ourFile, linkToADocument };
    enum Meanwhile { nothing, madeThere, renamedOver, rewrittenInPlace, rewrittenAtTheSameLength, removed, relinked };
    using Outcome = AppSupport::ReplaceOutcome;
    struct Case {
        const char* name;
        Before before;
        Meanwhile meanwhile;
        Outcome outcome;
        QByteArray afterwards;  // at the path
        bool linkAfterwards;
    };
    const Case cases[] = {
        {"nothing there, and nothing happened", nothingThere, nothing, Outcome::replaced, "new", false},
        {"nothing there, and a file made there", nothingThere, madeThere, Outcome::changedSinceRead, theirs, false},
        {"our file, and nothing happened", ourFile, nothing, Outcome::replaced, "new", false},
        {"our file, renamed over", ourFile, renamedOver, Outcome::changedSinceRead, theirs, false},
        {"our file, rewritten in place", ourFile, rewrittenInPlace, Outcome::changedSinceRead, theirs, false},
        {"our file, rewritten in place at the same length", ourFile, rewrittenAtTheSameLength,
         Outcome::changedSinceRead, R"({"vessa.a":"1"})", false},
        {"our file, removed", ourFile, removed, Outcome::changedSinceRead, "<missing>", false},
        {"a link, and nothing happened", linkToADocument, nothing, Outcome::replaced, "new", false},
        {"a link, pointed elsewhere", linkToADocument, relinked, Outcome::changedSinceRead, theirs, true},
        {"a link, a file renamed over it", linkToADocument, renamedOver, Outcome::changedSinceRead, theirs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString notes = home.makeFile("Documents/notes.txt", document);
        const QString elsewhere = home.makeFile("Documents/settings.json", theirs);
        const QString file = home.at("Vessa/defaults.json");
        if (c.before == ourFile) home.makeFile("Vessa/defaults.json", ours);
        if (c.before == linkToADocument) home.makeLink("Vessa/defaults.json", notes);
        home.makeFolder("Vessa");
        const auto asRead = AppSupport::FileAsRead::read(file, 1024);
        EXPECT_EQ(asRead.bytes(), c.before == ourFile ? std::optional(ours) : std::nullopt);
        const auto meanwhile = [&] {
            switch (c.meanwhile) {
                case nothing: break;
                case madeThere: home.makeFile("Vessa/defaults.json", theirs); break;
                case renamedOver:
                    home.makeFile("Vessa/saved-by-an-editor", theirs);
                    EXPECT_EQ(::rename(QFile::encodeName(home.at("Vessa/saved-by-an-editor")).constData(),
                                       QFile::encodeName(file).constData()),
                              0);
                    break;
                case rewrittenInPlace: EXPECT_TRUE(rewriteInPlace(file, theirs)); break;
                case rewrittenAtTheSameLength: EXPECT_TRUE(rewriteInPlace(file, R"({"vessa.a":"1"})")); break;
                case removed: EXPECT_TRUE(QFile::remove(file)); break;
                case relinked:
                    EXPECT_TRUE(QFile::remove(file));
                    home.makeLink("Vessa/defaults.json", elsewhere);
                    break;
            }
        };
        EXPECT_EQ(
            AppSupport::writeAtomically(file, "new", asRead, {.beforeReplace = meanwhile, .betweenExchanges = {}}),
            c.outcome);
        EXPECT_EQ(test::fileContents(file), c.afterwards);
        EXPECT_EQ(QFileInfo(file).isSymLink(), c.linkAfterwards);
        EXPECT_EQ(test::fileContents(notes), document) << "a link's target is never written";
        EXPECT_EQ(test::fileContents(elsewhere), theirs);
        EXPECT_TRUE(test::holdsOnly(home.at("Vessa"), {"defaults.json"})) << "no temporary left";
    }
}

// An editor that had emptied the file, and was still to write, when a save read it wrote into the
// file the save had just taken out of place: its write was lost, the bytes being those read. A
// file that anything still holds open for writing is not taken for the file as read; once the
// writer is done, the next save replaces it.
TEST(AppSupport, AFileStillOpenForWritingIsNeverTakenOutOfPlace)
{
    const QByteArray theirs = R"({"vessa.theirs":"1"})";
    for (const bool throughALink : {false, true}) {
        SCOPED_TRACE(throughALink ? "through a link" : "our own file");
        test::TempHome home;
        const QString stored = throughALink ? home.makeFile("dotfiles/defaults.json", QByteArray(R"({"vessa.a":"0"})"))
                                            : home.makeFile("Vessa/defaults.json", QByteArray(R"({"vessa.a":"0"})"));
        const QString path = throughALink ? home.makeLink("Vessa/defaults.json", stored) : stored;
        const auto save = [&] {
            if (!throughALink)
                return AppSupport::writeAtomically(path, "new", AppSupport::FileAsRead::read(path, 1024));
            auto linked = AppSupport::LinkedFile::open(path, home.path(), 1024);
            return linked ? linked->replace("new") : AppSupport::ReplaceOutcome::failed;
        };
        const int writer = ::open(QFile::encodeName(stored).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        EXPECT_EQ(save(), AppSupport::ReplaceOutcome::changedSinceRead);
        EXPECT_EQ(::write(writer, theirs.constData(), size_t(theirs.size())), theirs.size());
        EXPECT_EQ(::close(writer), 0);
        EXPECT_EQ(test::fileContents(stored), theirs);
        EXPECT_EQ(save(), AppSupport::ReplaceOutcome::replaced);
        EXPECT_EQ(test::fileContents(stored), "new");
        EXPECT_EQ(QFileInfo(path).isSymLink(), throughALink);
        EXPECT_TRUE(test::holdsOnly(home.at("Vessa"), {"defaults.json"}));
    }
}

// What the trade back of a save of our own file brings out, when the place changed again between
// the two trades, is never dropped: it goes back to the file's name when that is free, else
// beside it under a name that says what it is. Only the save's own temporary is removed, and only
// while it holds what the save wrote.
TEST(AppSupport, WhatTheTradeBackOfAWriteBringsOutIsKept)
{
    const QByteArray ours = R"({"vessa.a":"0"})";
    const QByteArray first = R"({"vessa.first":"1"})";
    const QByteArray second = R"({"vessa.second":"2"})";
    enum Between { nothing, renamedOverAgain, emptied, writtenIntoTheSavesFile };
    struct Case {
        const char* name;
        Between between;
        QByteArray atTheFile;  // afterwards
        QByteArray found;      // under "defaults.json.vessa-found.XXXXXX", or nothing made
    };
    const Case cases[] = {
        {"nothing more happened", nothing, first, {}},
        {"another file renamed over the place", renamedOverAgain, first, second},
        {"the place emptied", emptied, first, {}},
        {"written into the save's file while it stood in the place", writtenIntoTheSavesFile, first, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString file = home.makeFile("Vessa/defaults.json", ours);
        const auto asRead = AppSupport::FileAsRead::read(file, 1024);
        const auto renameOver = [&](const QByteArray& bytes) {
            home.makeFile("editor/saved", bytes);
            return ::rename(QFile::encodeName(home.at("editor/saved")).constData(),
                            QFile::encodeName(file).constData()) == 0;
        };
        bool moved = false;
        const auto between = [&] {
            switch (c.between) {
                case nothing: moved = true; break;
                case renamedOverAgain: moved = renameOver(second); break;
                case emptied: moved = QFile::rename(file, home.at("editor/moved")); break;
                case writtenIntoTheSavesFile: moved = rewriteInPlace(file, second); break;
            }
        };
        EXPECT_EQ(AppSupport::writeAtomically(
                      file, "new", asRead,
                      {.beforeReplace = [&] { EXPECT_TRUE(renameOver(first)); }, .betweenExchanges = between}),
                  AppSupport::ReplaceOutcome::changedSinceRead);
        EXPECT_TRUE(moved);
        EXPECT_EQ(test::fileContents(file), c.atTheFile);
        const QStringList found = QDir(home.at("Vessa")).entryList({"defaults.json.vessa-found.*"}, QDir::Files);
        ASSERT_EQ(found.size(), c.found.isEmpty() ? 0 : 1);
        if (!c.found.isEmpty()) {
            EXPECT_EQ(test::fileContents(home.at("Vessa/" + found[0])), c.found);
        }
        EXPECT_TRUE(test::holdsOnly(home.at("Vessa"), QStringList{"defaults.json"} + found))
            << "nothing under a save's name";
    }
}

namespace {

// Whether a save in another process could take the lock on folder now.
bool lockIsFree(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

// Saves of one store in two processes exclude each other through a lock on the store's folder,
// held for the life of the object; no file is made for it. Whatever holds the name of the lock
// file of earlier versions (that file, a link, a folder, a FIFO) is never followed, written or
// removed, and stops nothing.
TEST(AppSupport, ASaveLockIsHeldOnTheStoresFolderAndMakesNoFile)
{
    enum Kind { none, ownFile, linkToFile, linkToNothing, folder, fifo };
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"nothing yet", none},
        {"the lock file of an earlier version", ownFile},
        {"a link to a file", linkToFile},
        {"a link to nothing", linkToNothing},
        {"a folder", folder},
        {"a FIFO", fifo},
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
            const auto lock = AppSupport::SaveLock::forStore(store);
            ASSERT_TRUE(lock.has_value());
            // Held: another taker (another process's save) has to wait.
            EXPECT_FALSE(lockIsFree(home.at("config/Vessa")));
            EXPECT_TRUE(lock->covers(store));
            EXPECT_FALSE(lock->covers(elsewhere));
        }
        // Released with the object.
        EXPECT_TRUE(lockIsFree(home.at("config/Vessa")));
        EXPECT_EQ(test::fileContents(elsewhere), "notes");
        EXPECT_FALSE(QFileInfo::exists(home.at("absent")));
        EXPECT_EQ(QFileInfo(lockName).isDir(), c.kind == folder);
        EXPECT_EQ(QFileInfo(lockName).isSymLink(), c.kind == linkToFile || c.kind == linkToNothing);
        EXPECT_EQ(QFileInfo(lockName).exists() || QFileInfo(lockName).isSymLink(), c.kind != none);
        EXPECT_FALSE(QFileInfo::exists(store)) << "taking the lock writes no store";
        EXPECT_TRUE(test::holdsOnly(home.at("config/Vessa"), {".vessa-lock.defaults.json"}));
    }
}

// Every path that leads to one file leads to one lock, its folder's: the file by its real path,
// through a linked folder, through a link to the file. A store elsewhere locks apart. A lock
// held elsewhere is waited for no longer than asked.
TEST(AppSupport, EveryPathToOneFileTakesOneLock)
{
    using std::chrono::milliseconds;
    test::TempHome home;
    const QString real = home.makeFile("sync/Vessa/defaults.json", QByteArray("{}"));
    const QString throughFolder = home.makeLink("linked", home.at("sync")) + "/Vessa/defaults.json";
    const QString fileLink = home.makeLink("config/Vessa/defaults.json", real);
    const auto linked = AppSupport::LinkedFile::open(fileLink, home.path(), 1024);
    ASSERT_TRUE(linked.has_value());
    const std::function<std::optional<AppSupport::SaveLock>(milliseconds)> takers[] = {
        [&](milliseconds wait) { return AppSupport::SaveLock::forStore(real, wait); },
        [&](milliseconds wait) { return AppSupport::SaveLock::forStore(throughFolder, wait); },
        [&](milliseconds wait) { return AppSupport::SaveLock::forLinkedFile(*linked, wait); },
    };
    for (const auto& holder : takers) {
        SCOPED_TRACE(&holder - takers);
        const auto held = holder(milliseconds(0));
        ASSERT_TRUE(held.has_value());
        EXPECT_TRUE(held->covers(real));
        EXPECT_TRUE(held->covers(throughFolder));
        EXPECT_TRUE(held->covers(*linked));
        EXPECT_FALSE(held->covers(fileLink)) << "the link's own folder is another";
        for (const auto& other : takers) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(other(milliseconds(20)).has_value());
            const auto waited = std::chrono::steady_clock::now() - start;
            EXPECT_GE(waited, milliseconds(20));
            EXPECT_LT(waited, milliseconds(500));
        }
        EXPECT_TRUE(AppSupport::SaveLock::forStore(fileLink, milliseconds(0)).has_value());
    }
    EXPECT_TRUE(test::holdsOnly(home.at("sync/Vessa"), {"defaults.json"}));
    EXPECT_TRUE(test::holdsOnly(home.at("config/Vessa"), {"defaults.json"}));
}

// With another process moving names through the file's place between a save's trade and its
// trade back, the trade back used to bring out a document that then stayed in our folder under
// the temporary's name, to be removed as a leftover an hour later; the file as read, brought out
// so, was removed at once. Whatever comes out goes back to the file's name when that is free,
// else beside it under a name that says what it is; only the save's own temporary is removed. So
// too where the file lies on another file system than the link, and the trade happens beside it.
TEST(AppSupport, WhatATradeBackBringsOutIsPutBackAndNeverLeftUnderATemporarysName)
{
    const QByteArray stored = R"({"vessa.a":true})";
    const QByteArray thesis = "the user's thesis\n";
    const QByteArray thesis2 = "the user's second thesis\n";
    enum Between { nothing, documentRotatedIn, storeAsReadMovedIn, placeEmptied };
    struct Case {
        const char* name;
        Between between;
        QByteArray atTheFile;  // afterwards
        QByteArray found;      // under "settings.json.vessa-found.XXXXXX", or nothing made
    };
    const Case cases[] = {
        {"nothing more happened", nothing, thesis2, {}},
        {"another document rotated into the place", documentRotatedIn, thesis2, thesis},
        {"the store as read moved back into the place", storeAsReadMovedIn, thesis2, stored},
        {"the place emptied", placeEmptied, thesis2, {}},
    };
    for (const bool acrossFileSystems : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (acrossFileSystems ? " (the file on another file system)" : ""));
            test::TempHome home;
            // Across file systems the temporary is made beside the file, and the trade back happens there.
            const auto other = acrossFileSystems ? test::folderOnAnotherFileSystem(home.path()) : nullptr;
            if (acrossFileSystems && !other) GTEST_SKIP() << "no second file system here";
            const QString documents = other ? other->path() : home.makeFolder("Documents");
            const auto write = [](const QString& path, const QByteArray& bytes) {
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
                return path;
            };
            const QString target = write(documents + "/settings.json", stored);
            const QString first = write(documents + "/thesis.txt", thesis);
            const QString second = write(documents + "/thesis2.txt", thesis2);
            const QString link = home.makeLink(".config/Vessa/defaults.json", target);
            auto linked = AppSupport::LinkedFile::open(link, other ? documents : home.path(), 1024);
            ASSERT_TRUE(linked.has_value());
            const auto swap = [](const QString& a, const QString& b) {
                return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                                   QFile::encodeName(b).constData(), RENAME_EXCHANGE) == 0;
            };
            // The first trade brings out the second thesis.
            ASSERT_TRUE(swap(target, second));
            bool moved = false;
            const auto between = [&] {
                switch (c.between) {
                    case nothing: moved = true; break;
                    case documentRotatedIn: moved = swap(target, first); break;
                    case storeAsReadMovedIn: moved = swap(target, second); break;
                    case placeEmptied: moved = QFile::rename(target, documents + "/moved.txt"); break;
                }
            };
            EXPECT_EQ(linked->replace("new", {.beforeReplace = {}, .betweenExchanges = between}),
                      AppSupport::ReplaceOutcome::changedSinceRead);
            EXPECT_TRUE(moved);
            EXPECT_EQ(test::fileContents(target), c.atTheFile);
            EXPECT_TRUE(QFileInfo(link).isSymLink());
            EXPECT_TRUE(test::holdsOnly(home.at(".config/Vessa"), {"defaults.json"})) << "nothing under a save's name";
            EXPECT_TRUE(QDir(documents).entryList({".vessa-saving.*"}, QDir::Files | QDir::Hidden).isEmpty());
            const QStringList found = QDir(documents).entryList({"settings.json.vessa-found.*"}, QDir::Files);
            ASSERT_EQ(found.size(), c.found.isEmpty() ? 0 : 1);
            if (!c.found.isEmpty()) {
                EXPECT_EQ(test::fileContents(documents + "/" + found[0]), c.found);
            }
            // Every file of the user is there once, byte for byte.
            std::vector<QByteArray> contents;
            for (const QString& name : QDir(documents).entryList(QDir::Files))
                contents.push_back(test::fileContents(documents + "/" + name));
            for (const QByteArray& kept : {stored, thesis, thesis2}) {
                EXPECT_EQ(std::count(contents.begin(), contents.end(), kept), 1) << kept.toStdString();
            }
        }
    }
}
