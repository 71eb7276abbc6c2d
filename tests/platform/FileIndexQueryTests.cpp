/*
 * Tests FileIndexQuery, which answers query strings built by folderQuery, nameQuery or
 * applicationQuery by walking a scope folder, and FolderListing, which lists and classifies single
 * entries. search takes a scope, a query, a scan time and an optional stop token. It returns a
 * status, 0 when answered and 1 for a rejected query or a stopped walk, together with the matching
 * paths. walkCount counts walks, so the tests can check that one walk serves every query with the
 * same scope and scan, including concurrent ones and those after walkAhead. The other tests cover
 * which entries are entered or skipped, names that are not UTF-8, and the choice of application
 * bundles by access and modification times.
 */
#include "platform/FileIndexQuery.h"
#include "platform/FolderListing.h"
#include "support/IndexQueries.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace vessa;
using vessa::test::TempHome;

using vessa::test::folderQuery;
using vessa::test::nameQuery;

namespace {

// Seconds since 2001-01-01 00:00:00 UTC, as the application query carries them.
qint64 stampOf(const QDateTime& when)
{
    return when.toSecsSinceEpoch() - 978307200;
}

QString applicationQuery(const QDateTime& usedBefore)
{
    // The stamp sits inside $time.iso(...) as a bare integer; a value that does not parse makes
    // the query fail (see OddScopesAndQueries).
    return QStringLiteral("kMDItemContentTypeTree == 'public.application' && kMDItemLastUsedDate < $time.iso(") +
           QString::number(stampOf(usedBefore)) + QLatin1Char(')');
}

// Sets only the access time: UTIME_OMIT leaves the modification time as it is, and
// AT_SYMLINK_NOFOLLOW stamps a link itself rather than its target.
void setAccessed(const QString& path, const QDateTime& when)
{
    struct timespec times[2];
    times[0].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = 0;
    times[1].tv_nsec = UTIME_OMIT;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Keeps the given order, so every expected list is written sorted, as search returns its lines.
QStringList under(const TempHome& home, const QStringList& relatives)
{
    QStringList paths;
    for (const QString& relative : relatives) paths.append(home.at(relative));
    return paths;
}

// One fixed scan time; adding a second to it stands for a different scan.
const QDateTime scanTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

}  // namespace

TEST(FileIndexQuery, AnswersNameQueriesFromOneWalkOfTheScope)
{
    TempHome home;
    home.makeFolder("src/shop/node_modules/react/node_modules");
    home.makeFile("src/shop/package.json", 10);
    home.makeFolder("src/shop/build");
    // A file: nameQuery finds it, folderQuery does not.
    home.makeFile("src/tool/build", 3);  // a file, not a folder
    home.makeFolder("src/.hidden/build");
    home.makeFile("src/.hidden/package.json", 1);
    // Hidden entries are skipped at the scope's top level too.
    home.makeFile(".package.json", 1);
    home.makeFolder("outside/build");
    // Not followed, so outside/build is found only under its own path, once.
    home.makeLink("src/linked", home.at("outside"));
    // Lies under node_modules, so it must not be found.
    home.makeFolder("src/shop/node_modules/pkg/build");

    // Names given here are listed when matched but never entered.
    FileIndexQuery index({QStringLiteral("node_modules")});
    struct Case {
        QString query;
        QStringList expected;
    };
    const Case cases[] = {
        // Folders only, hidden folders not entered, links not followed, node_modules not entered.
        {folderQuery("build"), under(home, {"outside/build", "src/shop/build"})},
        {nameQuery("build"), under(home, {"outside/build", "src/shop/build", "src/tool/build"})},
        {nameQuery("package.json"), under(home, {"src/shop/package.json"})},
        // An unwalked folder is still listed itself.
        {folderQuery("node_modules"), under(home, {"src/shop/node_modules"})},
        {folderQuery("nothing"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const FileIndexResult result = index.search(home.path(), c.query, scanTime);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.lines, c.expected);
    }
    // All five queries share one scope and scan time, so the first walk answers all of them.
    EXPECT_EQ(index.walkCount(), 1);
}

TEST(FileIndexQuery, WalksAgainForAnotherScanOrScope)
{
    TempHome home;
    home.makeFolder("a/build");
    FileIndexQuery index;
    EXPECT_EQ(index.search(home.path(), folderQuery("build"), scanTime).lines, under(home, {"a/build"}));

    home.makeFolder("b/build");
    // Same scan: the earlier walk answers, so the new folder is not seen yet.
    EXPECT_EQ(index.search(home.path(), folderQuery("build"), scanTime).lines, under(home, {"a/build"}));
    // A new scan time walks again (2), and so does a new scope (3).
    EXPECT_EQ(index.search(home.path(), folderQuery("build"), scanTime.addSecs(1)).lines,
              under(home, {"a/build", "b/build"}));
    EXPECT_EQ(index.search(home.at("b"), folderQuery("build"), scanTime.addSecs(1)).lines, under(home, {"b/build"}));
    std::stop_source otherScan;
    // A search with its own stop token is not served by the earlier walk: this walks a fourth
    // time.
    index.search(home.at("b"), folderQuery("build"), scanTime.addSecs(1), otherScan.get_token());
    EXPECT_EQ(index.walkCount(), 4);
}

TEST(FileIndexQuery, AWalkAheadServesTheQueriesOfItsOwnScan)
{
    TempHome home;
    home.makeFolder("a/target");
    FileIndexQuery index;
    EXPECT_EQ(index.search(home.path(), folderQuery("target"), scanTime).lines.size(), 1);
    home.makeFolder("late/target");
    // Ahead of the next scan, twice: one walk, which its queries then find, new folder included.
    index.walkAhead(home.path(), scanTime.addSecs(1));
    index.walkAhead(home.path(), scanTime.addSecs(1));
    EXPECT_EQ(index.walkCount(), 2);
    EXPECT_EQ(index.search(home.path(), folderQuery("target"), scanTime.addSecs(1)).lines.size(), 2);
    // The search is answered by the walk made ahead, which already saw late/target.
    EXPECT_EQ(index.walkCount(), 2);
}

TEST(FileIndexQuery, ConcurrentQueriesOfOneScanShareTheWalk)
{
    TempHome home;
    for (int i = 0; i < 40; ++i) home.makeFolder(QStringLiteral("p%1/deep/er/target").arg(i));
    FileIndexQuery index;
    std::vector<FileIndexResult> results(6);
    {
        // jthreads join when the block ends, so every result is written before the checks.
        std::vector<std::jthread> threads;
        // Walks ahead of the queries, side by side with them: whichever comes first walks.
        for (int i = 0; i < 3; ++i) threads.emplace_back([&] { index.walkAhead(home.path(), scanTime); });
        for (auto& result : results) {
            threads.emplace_back([&] { result = index.search(home.path(), folderQuery("target"), scanTime); });
        }
    }
    EXPECT_EQ(index.walkCount(), 1);
    for (const auto& result : results) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.lines.size(), 40);
        EXPECT_EQ(result, results.front());
    }
}

TEST(FileIndexQuery, OddScopesAndQueries)
{
    TempHome home;
    home.makeFolder("x/build");
    FileIndexQuery index;
    struct Case {
        const char* label;
        QString scope;
        QString query;
        FileIndexResult expected;
    };
    const Case cases[] = {
        {"missing scope", home.at("missing"), folderQuery("build"), {0, {}}},
        {"scope is a file", home.makeFile("file", 1), folderQuery("build"), {0, {}}},
        {"unknown query", home.path(), QStringLiteral("kMDItemDisplayName == 'build'"), {1, {}}},
        {"empty name", home.path(), nameQuery(""), {1, {}}},
        {"garbled stamp",
         home.path(),
         QStringLiteral("kMDItemContentTypeTree == 'public.application' && kMDItemLastUsedDate < $time.iso(12x)"),
         {1, {}}},
        {"trailing slash on scope", home.path() + "/", folderQuery("build"), {0, under(home, {"x/build"})}},
        // The scope itself may be a link; nothing below it is followed.
        {"scope is a link",
         home.makeLink("linked", home.at("x")),
         folderQuery("build"),
         {0, under(home, {"linked/build"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(index.search(c.scope, c.query, scanTime), c.expected);
    }
}

// A stop requested beforehand makes either kind of query answer status 1.
TEST(FileIndexQuery, StoppedWalkAnswersFailure)
{
    TempHome home;
    home.makeFolder("a/build");
    std::stop_source source;
    source.request_stop();
    FileIndexQuery index;
    EXPECT_EQ(index.search(home.path(), folderQuery("build"), scanTime, source.get_token()), (FileIndexResult{1, {}}));
    const QDateTime recent = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(index.search(home.path(), applicationQuery(recent), scanTime, source.get_token()).status, 1);
}

TEST(FileIndexQuery, PathsThatAreNotUtf8AreNeverHandedOn)
{
    // Such a path comes back from text with replacement characters: it would name another entry.
    TempHome home;
    // The byte 0xff is never valid UTF-8, so this folder cannot be named as text.
    const QByteArray odd = QFile::encodeName(home.path()) + "/q\xff/build";
    ASSERT_EQ(::mkdir(odd.left(odd.lastIndexOf('/')).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    home.makeFolder("ok/build");
    FileIndexQuery index;
    const FileIndexResult result = index.search(home.path(), folderQuery("build"), scanTime);
    EXPECT_EQ(result.status, 0);
    // The odd folder's build is left out entirely rather than named wrongly.
    EXPECT_EQ(result.lines, QStringList{home.at("ok/build")});
    // The temporary folder cannot remove what it cannot name.
    ::rmdir(odd.constData());
    ::rmdir(odd.left(odd.lastIndexOf('/')).constData());
}

TEST(FileIndexQuery, FindsApplicationsLastUsedBeforeTheStamp)
{
    TempHome home;
    // Times are set relative to the cut-off: 200 days before it, and 10 days after it.
    const QDateTime cutOff(QDate(2025, 12, 1), QTime(0, 0), Qt::UTC);
    const QDateTime longAgo = cutOff.addDays(-200);
    const QDateTime lately = cutOff.addDays(10);

    home.makeFile("Apps/Old.app/Contents/MacOS/Old", 10);
    setAccessed(home.at("Apps/Old.app/Contents/MacOS/Old"), longAgo);
    // The newest executable decides.
    home.makeFile("Apps/Used.app/Contents/MacOS/Used", 10);
    home.makeFile("Apps/Used.app/Contents/MacOS/Helper", 10);
    setAccessed(home.at("Apps/Used.app/Contents/MacOS/Used"), longAgo);
    setAccessed(home.at("Apps/Used.app/Contents/MacOS/Helper"), lately);
    // Exactly at the cut-off is not before it.
    home.makeFile("Apps/Edge.app/Contents/MacOS/Edge", 10);
    setAccessed(home.at("Apps/Edge.app/Contents/MacOS/Edge"), cutOff);
    // Inside a folder, found; inside a bundle, not searched.
    home.makeFile("Apps/Tools/Deep.APP/Contents/MacOS/Deep", 10);
    setAccessed(home.at("Apps/Tools/Deep.APP/Contents/MacOS/Deep"), longAgo);
    home.makeFile("Apps/Old.app/Contents/Helpers/Inner.app/Contents/MacOS/Inner", 10);
    setAccessed(home.at("Apps/Old.app/Contents/Helpers/Inner.app/Contents/MacOS/Inner"), longAgo);
    // No executables: the bundle's own modification time counts.
    home.makeFolder("Apps/Bare.app/Contents");
    home.setModified("Apps/Bare.app", longAgo);
    home.makeFolder("Apps/Fresh.app/Contents");
    home.setModified("Apps/Fresh.app", lately);
    // Hidden bundles, links to bundles and plain files are not applications.
    home.makeFile("Apps/.Hidden.app/Contents/MacOS/Hidden", 10);
    setAccessed(home.at("Apps/.Hidden.app/Contents/MacOS/Hidden"), longAgo);
    home.makeLink("Apps/Link.app", home.at("Apps/Old.app"));
    home.makeFile("Apps/File.app", 10);
    home.setModified("Apps/File.app", longAgo);

    FileIndexQuery index;
    const FileIndexResult result = index.search(home.at("Apps"), applicationQuery(cutOff), scanTime);
    EXPECT_EQ(result.status, 0);
    // Old has only a stale executable; Deep.APP is matched whatever the case of its extension and
    // is found inside an ordinary folder; Bare has no executables, and its folder's old
    // modification time counts. Used, Edge and Fresh are too recent, and Inner lies inside a
    // bundle.
    EXPECT_EQ(result.lines, under(home, {"Apps/Bare.app", "Apps/Old.app", "Apps/Tools/Deep.APP"}));
}

TEST(FolderListing, ListsEntriesWithTheirOwnKinds)
{
    TempHome home;
    home.makeFolder("f/sub");
    home.makeFile("f/file", 1);
    home.makeFile("f/.hidden", 1);
    home.makeLink("f/link", home.at("f/sub"));
    // The second argument takes hidden entries in; entries come back sorted by name, each with the
    // kind of the entry itself, so a link stays a link.
    const auto all = FolderListing::list(home.at("f"), true);
    ASSERT_TRUE(all.has_value());
    const std::vector<FolderEntry> expected{{".hidden", FolderEntry::Kind::file},
                                            {"file", FolderEntry::Kind::file},
                                            {"link", FolderEntry::Kind::link},
                                            {"sub", FolderEntry::Kind::directory}};
    EXPECT_EQ(*all, expected);
    // Leaving hidden entries out drops .hidden and leaves 3.
    EXPECT_EQ(FolderListing::list(home.at("f"), false)->size(), 3u);
    EXPECT_FALSE(FolderListing::list(home.at("missing"), true).has_value());
    // A link to a folder is listed through the link (here the empty sub), while a plain file gives
    // no listing at all.
    EXPECT_TRUE(FolderListing::list(home.at("f/link"), true)->empty());
    EXPECT_FALSE(FolderListing::list(home.at("f/file"), true).has_value());

    // exists and isFolder follow links; isRealFolder does not, so a link to a folder is a folder
    // but not a real one.
    EXPECT_TRUE(FolderListing::exists(home.at("f/link")));
    EXPECT_TRUE(FolderListing::isFolder(home.at("f/link")));
    EXPECT_FALSE(FolderListing::isRealFolder(home.at("f/link")));
    EXPECT_TRUE(FolderListing::isRealFolder(home.at("f/sub")));
    home.makeLink("f/dangling", home.at("nowhere"));
    // exists follows the link, so a dangling link does not exist, and neither does the empty path.
    EXPECT_FALSE(FolderListing::exists(home.at("f/dangling")));
    EXPECT_FALSE(FolderListing::exists(QString()));
}
