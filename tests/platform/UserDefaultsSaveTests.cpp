#include "platform/UserDefaults.h"

#include "support/RenameWithoutFlags.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vessa;

namespace {

// How another program writes the settings file: an editor that saves a new file and renames it
// over the old one, or one that rewrites the file where it is.
enum class Write { renamedOver, inPlace };

bool writeAsAnotherProgram(Write how, const QString& path, const QByteArray& document)
{
    const QByteArray target = QFile::encodeName(path);
    if (how == Write::inPlace) {
        const int fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return false;
        const bool wrote = ::write(fd, document.constData(), size_t(document.size())) == document.size();
        return ::close(fd) == 0 && wrote;
    }
    const QByteArray temporary = target + ".editor-swap";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool wrote = ::write(fd, document.constData(), size_t(document.size())) == document.size();
    return ::close(fd) == 0 && wrote && ::rename(temporary.constData(), target.constData()) == 0;
}

const QByteArray theirEntry = R"("vessa.theirs":"kept")";

// Whether the entry another program wrote is in the file it wrote, or in a copy a save kept
// beside it.
bool theirEntryIsKept(const QString& stored)
{
    if (test::fileContents(stored).contains(theirEntry)) return true;
    const QString folder = QFileInfo(stored).absolutePath();
    for (const QString& name : QDir(folder).entryList({"*.vessa-found.*"}, QDir::Files | QDir::Hidden)) {
        if (test::fileContents(folder + "/" + name).contains(theirEntry)) return true;
    }
    return false;
}

}  // namespace

// Another program's save of the settings file that landed between a save's read and its replace
// was lost without a copy: a new file renamed over ours, the file rewritten in place, a file made
// where there was none, through a link as in our own file; a hand edit that could not be read
// too, which would have been kept aside had it come a moment earlier. The save now finds what
// changed, leaves it in place, reads it again and applies only its own change to it; a file it
// cannot read is kept aside, as ever, before the store is written anew.
TEST(UserDefaultsSaves, AnotherProgramsWriteBetweenASavesReadAndItsReplaceIsKept)
{
    const QByteArray start = R"({"vessa.a":"0"})";
    const QByteArray theirs = R"({"vessa.a":"0","vessa.theirs":"kept"})";
    const QByteArray handEdit = "{\"vessa.a\":\"0\", // mine\n\"vessa.theirs\":\"kept\"}";
    enum Place { ourFile, nothingYet, throughALink };
    struct Case {
        const char* name;
        Place place;
        Write how;
        QByteArray written;
        QByteArray stored;  // afterwards, in the file they wrote
        QByteArray aside;   // kept aside as "defaults.json.unreadable", or nothing
    };
    const QByteArray merged = R"({"vessa.a":"0","vessa.mine":"1","vessa.theirs":"kept"})";
    const Case cases[] = {
        {"a new file renamed over ours", ourFile, Write::renamedOver, theirs, merged, {}},
        {"our file rewritten in place", ourFile, Write::inPlace, theirs, merged, {}},
        {"a file made where there was none", nothingYet, Write::renamedOver, theirs, merged, {}},
        {"a hand edit renamed over ours", ourFile, Write::renamedOver, handEdit, R"({"vessa.mine":"1"})", handEdit},
        {"a hand edit in place", ourFile, Write::inPlace, handEdit, R"({"vessa.mine":"1"})", handEdit},
        {"a new file renamed over the linked store", throughALink, Write::renamedOver, theirs, merged, {}},
        {"the linked store rewritten in place", throughALink, Write::inPlace, theirs, merged, {}},
        // The link now leads to a file not ours: the save gives up, and that file stays as written.
        {"a hand edit renamed over the linked store", throughALink, Write::renamedOver, handEdit, handEdit, {}},
        {"a hand edit in the linked store", throughALink, Write::inPlace, handEdit, handEdit, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString settings = home.makeFolder(".config/Vessa");
        const QString stored =
            c.place == throughALink ? home.makeFile("dotfiles/defaults.json", start) : settings + "/defaults.json";
        if (c.place == ourFile) home.makeFile(".config/Vessa/defaults.json", start);
        const QString file = c.place == throughALink ? home.makeLink(".config/Vessa/defaults.json", stored) : stored;
        UserDefaults defaults(file, home.path());
        int writes = 0;
        defaults.setBeforeReplace([&] {
            // Once, as one save of an editor.
            if (writes++ == 0) {
                EXPECT_TRUE(writeAsAnotherProgram(c.how, stored, c.written));
            }
        });
        defaults.setString("vessa.mine", "1");
        EXPECT_GE(writes, 1);
        EXPECT_EQ(test::fileContents(stored), c.stored);
        EXPECT_EQ(test::fileContents(file + ".unreadable"), c.aside.isEmpty() ? QByteArray("<missing>") : c.aside);
        EXPECT_EQ(QFileInfo(file).isSymLink(), c.place == throughALink);
        EXPECT_EQ(defaults.string("vessa.mine"), QStringLiteral("1")) << "a change not saved is kept for the next";
        if (c.stored == merged) {
            EXPECT_EQ(defaults.string("vessa.theirs"), QStringLiteral("kept")) << "the store reads what it saved";
        }
        EXPECT_TRUE(test::holdsOnly(settings, {"defaults.json", "defaults.json.unreadable"}));
        if (c.place == throughALink) {
            EXPECT_TRUE(test::holdsOnly(home.at("dotfiles"), {"defaults.json"}));
        }
    }
}

// A store caught by a save while an editor rewrote it in place, emptied or half written, read as
// no store: through a link, the save replaced the user's link with a file of our own (24 runs in
// 200 of saves back to back); in our own file, a moment of the editor's write was kept aside as
// unreadable. A file that another program holds open for writing is left for a later save to
// judge: the link stays, nothing is kept aside, the change is kept, and once the editor is done
// the next save writes both.
TEST(UserDefaultsSaves, AStoreCaughtHalfRewrittenIsJudgedOnceTheWriterIsDone)
{
    const QByteArray theirs = R"({"vessa.a":"0","vessa.theirs":"kept"})";
    for (const bool throughALink : {false, true}) {
        for (const int writtenFirst : {0, 10}) {
            SCOPED_TRACE(std::string(writtenFirst == 0 ? "emptied" : "half written") +
                         (throughALink ? ", through a link" : ", our own file"));
            test::TempHome home;
            const QByteArray start = R"({"vessa.a":"0"})";
            const QString stored = throughALink ? home.makeFile("dotfiles/defaults.json", start)
                                                : home.makeFile(".config/Vessa/defaults.json", start);
            const QString file = throughALink ? home.makeLink(".config/Vessa/defaults.json", stored) : stored;
            UserDefaults defaults(file, home.path());
            const int editor = ::open(QFile::encodeName(stored).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            ASSERT_GE(editor, 0);
            EXPECT_EQ(::write(editor, theirs.constData(), size_t(writtenFirst)), writtenFirst);
            defaults.setString("vessa.mine", "1");
            EXPECT_EQ(QFileInfo(file).isSymLink(), throughALink);
            EXPECT_EQ(test::fileContents(stored), theirs.left(writtenFirst));
            EXPECT_EQ(defaults.string("vessa.mine"), QStringLiteral("1"));
            EXPECT_EQ(::write(editor, theirs.constData() + writtenFirst, size_t(theirs.size() - writtenFirst)),
                      theirs.size() - writtenFirst);
            EXPECT_EQ(::close(editor), 0);
            defaults.setString("vessa.more", "2");
            EXPECT_EQ(QFileInfo(file).isSymLink(), throughALink);
            EXPECT_EQ(test::fileContents(stored),
                      R"({"vessa.a":"0","vessa.mine":"1","vessa.more":"2","vessa.theirs":"kept"})");
            EXPECT_TRUE(test::holdsOnly(home.at(".config/Vessa"), {"defaults.json"})) << "nothing kept aside";
            EXPECT_TRUE(test::holdsOnly(QFileInfo(stored).absolutePath(), {"defaults.json"}));
        }
    }
}

// A save that finds the file changed under it at every try (another program writing without
// pause) gives up after a few, leaves the other program's last write in place and keeps its own
// change; the next save, once the other program is done, writes both.
TEST(UserDefaultsSaves, ASaveThatKeepsFindingAnotherWriteGivesUpAndTheNextOneSavesBoth)
{
    for (const Write how : {Write::renamedOver, Write::inPlace}) {
        SCOPED_TRACE(how == Write::inPlace ? "in place" : "renamed over");
        test::TempHome home;
        const QString file = home.makeFile(".config/Vessa/defaults.json", QByteArray(R"({"vessa.a":"0"})"));
        UserDefaults defaults(file, home.path());
        int writes = 0;
        defaults.setBeforeReplace([&] {
            ++writes;
            EXPECT_TRUE(writeAsAnotherProgram(how, file, R"({"vessa.theirs":")" + QByteArray::number(writes) + "\"}"));
        });
        defaults.setString("vessa.mine", "1");
        EXPECT_GT(writes, 1) << "read again after the first write";
        EXPECT_LT(writes, 10) << "a few tries, not without end";
        EXPECT_EQ(test::fileContents(file), R"({"vessa.theirs":")" + QByteArray::number(writes) + "\"}");
        defaults.setBeforeReplace({});
        defaults.setString("vessa.more", "2");
        EXPECT_EQ(test::fileContents(file),
                  R"({"vessa.mine":"1","vessa.more":"2","vessa.theirs":")" + QByteArray::number(writes) + "\"}");
        EXPECT_TRUE(test::holdsOnly(home.at(".config/Vessa"), {"defaults.json"}));
    }
}

// A settings link into another file system (a dotfiles folder on a second disk, a tmpfs) was
// never saved, and nothing said so: the save's temporary, made beside the link, could not trade
// places with the file across the two. The change lands in the file the link leads to, the next
// store reads it, and nothing of ours is left in either folder.
TEST(UserDefaultsSaves, ASettingsLinkIntoAnotherFileSystemIsSaved)
{
    test::TempHome home;
    const QString dotfiles = home.makeFolder("dotfiles");
    const QString settings = home.makeFolder(".config/Vessa");
    const QString target = dotfiles + "/defaults.json";
    const QString file = settings + "/defaults.json";
    enum : int { passed = 0, notSetUp, notAnotherFileSystem, notSaved, notRead, linkReplaced, leftover };
    const auto outcome = test::onSmallDisk(dotfiles, [&] {
        struct stat inside {};
        struct stat outside {};
        if (::stat(QFile::encodeName(dotfiles).constData(), &inside) != 0 ||
            ::stat(QFile::encodeName(settings).constData(), &outside) != 0)
            return int(notSetUp);
        if (inside.st_dev == outside.st_dev) return int(notAnotherFileSystem);
        QFile out(target);
        const QByteArray start = R"({"vessa.kept":"yes"})";
        if (!out.open(QIODevice::WriteOnly) || out.write(start) != start.size()) return int(notSetUp);
        out.close();
        if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(file).constData()) != 0)
            return int(notSetUp);
        {
            UserDefaults defaults(file, home.path());
            defaults.setString("vessa.added", "new");
        }
        if (test::fileContents(target) != R"({"vessa.added":"new","vessa.kept":"yes"})") return int(notSaved);
        const UserDefaults next(file, home.path());
        if (next.string("vessa.added") != QStringLiteral("new") || next.string("vessa.kept") != QStringLiteral("yes"))
            return int(notRead);
        if (!QFileInfo(file).isSymLink()) return int(linkReplaced);
        if (!test::holdsOnly(dotfiles, {"defaults.json"}) || !test::holdsOnly(settings, {"defaults.json"}))
            return int(leftover);
        return int(passed);
    });
    if (!outcome) GTEST_SKIP() << "mounting a file system needs privileges this run lacks";
    EXPECT_EQ(*outcome, passed);
}

// On a file system that cannot trade places (NFS) a save of our own file renames its new file over
// the old one, as saves always did there, once it has found the place still holding what it read,
// right before: another program's write that came earlier is read again and kept. A save through
// a link there fails, and the file the link leads to stays as it is: nothing is ever renamed over
// a file of the user's; the change is kept for this run.
TEST(UserDefaultsSaves, WhereTheFileSystemCannotTradePlacesASaveLooksAtThePlaceRightBeforeItsRename)
{
    test::TempHome home;
    const QString file = home.at(".config/Vessa/defaults.json");
    const QByteArray linkedStore = R"({"vessa.kept":"yes"})";
    const QString target = home.makeFile("dotfiles/defaults.json", linkedStore);
    const QString link = home.makeLink("linked/Vessa/defaults.json", target);
    enum : int { passed = 0, firstNotSaved, nextNotSaved, renamedOverLost, inPlaceLost, linkedFileWritten, leftover };
    const auto outcome = test::whereRenamesTakeNoFlags([&] {
        UserDefaults defaults(file, home.path());
        defaults.setString("vessa.a", "1");
        if (test::fileContents(file) != R"({"vessa.a":"1"})") return int(firstNotSaved);
        defaults.setString("vessa.b", "2");
        if (test::fileContents(file) != R"({"vessa.a":"1","vessa.b":"2"})") return int(nextNotSaved);
        for (const Write how : {Write::renamedOver, Write::inPlace}) {
            bool written = false;
            defaults.setBeforeReplace([&] {
                if (!written) written = writeAsAnotherProgram(how, file, R"({"vessa.a":"1",)" + theirEntry + "}");
            });
            defaults.setString("vessa.b", how == Write::inPlace ? "in place" : "renamed over");
            const QByteArray expected = R"({"vessa.a":"1","vessa.b":")" +
                                        QByteArray(how == Write::inPlace ? "in place" : "renamed over") + "\"," +
                                        theirEntry + "}";
            if (!written || test::fileContents(file) != expected)
                return int(how == Write::inPlace ? inPlaceLost : renamedOverLost);
        }
        UserDefaults linked(link, home.path());
        linked.setString("vessa.added", "new");
        if (test::fileContents(target) != linkedStore || !QFileInfo(link).isSymLink() ||
            linked.string("vessa.added") != QStringLiteral("new"))
            return int(linkedFileWritten);
        if (!test::holdsOnly(home.at(".config/Vessa"), {"defaults.json"}) ||
            !test::holdsOnly(home.at("linked/Vessa"), {"defaults.json"}) ||
            !test::holdsOnly(home.at("dotfiles"), {"defaults.json"}))
            return int(leftover);
        return int(passed);
    });
    if (!outcome) GTEST_SKIP() << "a system call filter cannot be set here";
    EXPECT_EQ(*outcome, passed);
}

// Another program writing the settings file once while saves ran back to back lost its write in
// most runs: a save renamed its new file over whatever stood there after its read. A real writer
// on its own thread, at a random moment, for each way of writing, to our own file and through a
// link: its entry is in the store at the end, every run.
TEST(UserDefaultsSaves, AnotherProgramsWriteDuringSavesBackToBackIsNeverLost)
{
    struct Case {
        const char* name;
        Write how;
        bool throughALink;
    };
    const Case cases[] = {
        {"renamed over our own file", Write::renamedOver, false},
        {"rewritten in place, our own file", Write::inPlace, false},
        {"renamed over the linked store", Write::renamedOver, true},
        {"rewritten in place, the linked store", Write::inPlace, true},
    };
    constexpr int runs = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int lost = 0;
        for (int run = 0; run < runs; ++run) {
            test::TempHome home;
            const QByteArray start = R"({"vessa.round":"0"})";
            const QString stored = c.throughALink ? home.makeFile("dotfiles/defaults.json", start)
                                                  : home.makeFile(".config/Vessa/defaults.json", start);
            const QString file = c.throughALink ? home.makeLink(".config/Vessa/defaults.json", stored) : stored;
            UserDefaults defaults(file, home.path());
            std::atomic<bool> go = false;
            std::atomic<bool> written = false;
            const auto pause = std::chrono::microseconds(QRandomGenerator::global()->bounded(3000));
            std::thread writer([&] {
                while (!go) std::this_thread::yield();
                const auto at = std::chrono::steady_clock::now() + pause;
                while (std::chrono::steady_clock::now() < at) std::this_thread::yield();
                // An editor's save: what it read, with its own entry added.
                writeAsAnotherProgram(c.how, stored, R"({"vessa.round":"0",)" + theirEntry + "}");
                written = true;
            });
            go = true;
            for (int round = 1; !written || round % 4 != 0; ++round)
                defaults.setString("vessa.round", QString::number(round));
            writer.join();
            if (!theirEntryIsKept(stored)) ++lost;
            // A linked store caught half rewritten is not taken for a file not ours.
            EXPECT_EQ(QFileInfo(file).isSymLink(), c.throughALink);
        }
        EXPECT_EQ(lost, 0) << "runs of " << runs;
    }
}
