#include "platform/DirectoryWalker.h"
#include "platform/FileIndexQuery.h"
#include "platform/SharedWalks.h"
#include "support/IndexQueries.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include <unistd.h>

using namespace vessa;
using vessa::test::TempHome;

using vessa::test::folderQuery;
using vessa::test::nameQuery;

namespace {

std::string bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

const QDateTime scanTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// A home where folders that sizings measure hold what the index must still find: a Cargo
// target under Application Support, a target inside a pip cache, a package.json beside a build
// inside a target; and what it must not: hidden entries, node_modules' insides, a link's target.
void layOut(TempHome& home)
{
    home.makeFile("Library/Caches/pip/http/a.bin", 9000);
    home.makeFile("Library/Caches/pip/.hidden/package.json", 10);
    home.makeFile("Library/Caches/pip/.hidden/deep/build/x", 10);
    home.makeFolder("Library/Caches/pip/wheels/target/release");
    home.makeFolder("Library/Caches/pip/node_modules/dep/build");
    home.makeFolder("Library/Caches/pip/empty");
    home.makeFolder("outside/build");
    home.makeLink("Library/Caches/pip/linked", home.at("outside"));
    // A hard link inside the measured folder counts once in its sum.
    ASSERT_EQ(::link(QFile::encodeName(home.at("Library/Caches/pip/http/a.bin")).constData(),
                     QFile::encodeName(home.at("Library/Caches/pip/wheels/a-link.bin")).constData()),
              0);
    home.makeFile("Library/Application Support/Tool/proj/Cargo.toml", 10);
    home.makeFile("Library/Application Support/Tool/proj/target/debug/app.bin", 5000);
    home.makeFile("Library/Application Support/Tool/proj/target/debug/pkg/package.json", 10);
    home.makeFolder("Library/Application Support/Tool/proj/target/debug/pkg/build");
    home.makeFile("code/app/package.json", 10);
    home.makeFile("code/app/build/out.js", 3000);
    home.makeFile("code/app/build/.cache/x", 10);
    home.makeFolder("code/lib/target/doc");  // no Cargo.toml beside it
    home.makeFile("Documents/notes.txt", 10);
}

const QStringList queries = {folderQuery("target"),     folderQuery("build"),   folderQuery("node_modules"),
                             nameQuery("package.json"), nameQuery("a.bin"),     nameQuery("Cargo.toml"),
                             nameQuery("linked"),       folderQuery("release"), nameQuery("x")};

std::map<QString, FileIndexResult> searchAll(const FileIndexQuery& index, const TempHome& home, SharedWalks* walks)
{
    std::map<QString, FileIndexResult> results;
    for (const QString& query : queries) results[query] = index.search(home.path(), query, scanTime, {}, walks);
    return results;
}

// What the probes of a scan would say they measure in that home.
void expectAsProbes(SharedWalks& walks, const TempHome& home)
{
    walks.expect(home.at("Library/Caches/pip"));
    walks.expect(home.at("Library/Application Support/Tool/"));
    walks.expectNamed(QStringLiteral("build"), {});
    walks.expectNamed(QStringLiteral("target"), [](const QString& path) {
        return QFile::exists(path.left(path.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/Cargo.toml"));
    });
}

}  // namespace

// However the index and the sizings meet, the index answers as if it had walked alone, each
// measured folder is walked once, and its sum is the walker's (hidden entries in, hard links once).
TEST(SharedWalks, TheIndexAndTheSizingsListEachMeasuredFolderOnce)
{
    TempHome home;
    layOut(home);
    const FileIndexQuery alone({QStringLiteral("node_modules")});
    const auto reference = searchAll(alone, home, nullptr);
    ASSERT_EQ(reference.at(folderQuery("target")).lines,
              QStringList({home.at("Library/Application Support/Tool/proj/target"),
                           home.at("Library/Caches/pip/wheels/target"), home.at("code/lib/target")}));
    ASSERT_EQ(reference.at(nameQuery("package.json")).lines,
              QStringList({home.at("Library/Application Support/Tool/proj/target/debug/pkg/package.json"),
                           home.at("code/app/package.json")}));
    const std::size_t listedAlone = alone.foldersListedByLatestWalk();

    // What the index reaches of what the probes measure; a target inside Tool goes with Tool.
    const QStringList measured = {home.at("Library/Caches/pip"), home.at("Library/Application Support/Tool"),
                                  home.at("code/app/build"), home.at("outside/build")};
    struct Case {
        const char* name;
        // What the sizings measure before the index walks, with the index's view begun or not.
        std::function<void(SharedWalks&)> before;
        bool indexTakesEveryListing;
    };
    const Case cases[] = {
        {"the index comes first", [](SharedWalks&) {}, true},
        {"sizings come first while the index walks",
         [&](SharedWalks& walks) {
             walks.beginIndexView(bytes(home.path()), {"node_modules"});
             walks.measure(bytes(measured[0]), {});
             walks.measure(bytes(measured[1]), {});
         },
         true},
        {"sizings came first before the index began",
         [&](SharedWalks& walks) { walks.measure(bytes(measured[0]), {}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedWalks walks;
        expectAsProbes(walks, home);
        c.before(walks);
        const FileIndexQuery index({QStringLiteral("node_modules")});
        EXPECT_EQ(searchAll(index, home, &walks), reference);

        // The sizings then find every walk made: none is walked again.
        const int walked = walks.walkCount();
        std::size_t listedByWalks = 0;
        for (const QString& path : measured) {
            SCOPED_TRACE(path.toStdString());
            const auto result = walks.measure(bytes(path), {});
            EXPECT_EQ(result->bytes, DirectoryWalker().allocatedSize(path));
            if (result->listing) listedByWalks += result->listing->size();
        }
        EXPECT_EQ(walks.walkCount(), walked);
        if (c.indexTakesEveryListing) {
            EXPECT_EQ(walked, int(measured.size()));
            // Every folder is listed exactly once: by the index or by a shared walk.
            EXPECT_EQ(index.foldersListedByLatestWalk() + listedByWalks, listedAlone);
        } else {
            // A walk that wrote nothing down leaves its tree to the index.
            EXPECT_FALSE(walks.measure(bytes(measured[0]), {})->listing);
        }
    }
}

// A measured folder inside another is summed by the outer one's walk, whichever side asks
// first: its sum is its own walk's (hidden entries in, hard links once within it, a file
// hard-linked outside it counted in both), and it is never walked again.
TEST(SharedWalks, AMeasuredFolderInsideAnotherIsSummedByTheOuterWalk)
{
    TempHome home;
    layOut(home);
    const QString project = home.at("Library/Developer/Xcode/DerivedData/App-1");
    home.makeFile("Library/Developer/Xcode/DerivedData/App-1/Build/app.o", 7000);
    home.makeFile("Library/Developer/Xcode/DerivedData/App-1/Previews/p.bin", 3000);
    home.makeFile("Library/Developer/Xcode/DerivedData/App-1/Previews/.cache/c.bin", 2000);
    const auto hardLink = [&](const char* from, const char* to) {
        ASSERT_EQ(::link(QFile::encodeName(home.at(from)).constData(), QFile::encodeName(home.at(to)).constData()), 0);
    };
    // Twice inside Previews, and once more outside it.
    hardLink("Library/Developer/Xcode/DerivedData/App-1/Previews/p.bin",
             "Library/Developer/Xcode/DerivedData/App-1/Previews/p-again.bin");
    hardLink("Library/Developer/Xcode/DerivedData/App-1/Previews/p.bin",
             "Library/Developer/Xcode/DerivedData/App-1/Build/p-link.bin");
    const QString previews = project + "/Previews";
    const QString target = home.at("Library/Application Support/Tool/proj/target");

    struct Case {
        const char* name;
        bool sizingsFirst;
    };
    for (const Case c : {Case{"the index comes first", false}, Case{"the inner sizing comes first", true}}) {
        SCOPED_TRACE(c.name);
        SharedWalks walks;
        expectAsProbes(walks, home);
        walks.expect(project);
        walks.expect(previews);
        walks.beginIndexView(bytes(home.path()), {"node_modules"});
        if (c.sizingsFirst) {
            EXPECT_EQ(walks.measure(bytes(previews), {})->bytes, DirectoryWalker().allocatedSize(previews));
            EXPECT_EQ(walks.walkCount(), 1) << "the project folder's walk, which summed its Previews";
        }
        const FileIndexQuery index({QStringLiteral("node_modules")});
        index.search(home.path(), folderQuery("target"), scanTime, {}, &walks);
        const int walked = walks.walkCount();
        for (const QString& path : {project, previews, target}) {
            SCOPED_TRACE(path.toStdString());
            const auto measured = walks.measure(bytes(path), {});
            EXPECT_EQ(measured->bytes, DirectoryWalker().allocatedSize(path));
            // The hard-linked files as its own walk meets them: in Previews, two of three links.
            EXPECT_EQ(measured->linkedFiles, DirectoryWalker().walk(QFile::encodeName(path))->linkedFiles);
        }
        const auto inPreviews = walks.measure(bytes(previews), {})->linkedFiles.files();
        ASSERT_EQ(inPreviews.size(), 1u);
        EXPECT_EQ(inPreviews.front().linksInside, 2u);
        EXPECT_EQ(inPreviews.front().linkCount, 3u);
        EXPECT_EQ(walks.walkCount(), walked) << "no measured folder inside another is walked again";
    }
}

// Only folders the index would list are written down: nothing outside its scope, below a
// hidden folder or inside node_modules, and nothing once its walk has ended.
TEST(SharedWalks, WalksWriteDownOnlyWhatTheIndexWouldList)
{
    TempHome home;
    layOut(home);
    SharedWalks walks;
    walks.beginIndexView(bytes(home.at("Library")), {"node_modules"});
    struct Case {
        QString path;
        bool listed;
    };
    const Case cases[] = {
        {home.at("Library/Caches/pip"), true},
        {home.at("Library/Caches/pip/.hidden"), false},
        {home.at("Library/Caches/pip/.hidden/deep"), false},
        {home.at("Library/Caches/pip/node_modules"), false},
        {home.at("Library/Caches/pip/node_modules/dep"), false},
        {home.at("Library"), false},   // the scope itself is the index's own to list
        {home.at("code/app"), false},  // outside the scope
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto result = walks.measure(bytes(c.path), {});
        EXPECT_EQ(result->bytes, DirectoryWalker().allocatedSize(c.path));
        EXPECT_EQ(result->listing.has_value(), c.listed);
    }
    walks.endIndexView();
    EXPECT_FALSE(walks.measure(bytes(home.at("Library/Application Support/Tool")), {})->listing);

    // The listing of pip leaves out hidden entries, what lies inside node_modules and links' targets.
    const auto pip = walks.measure(bytes(home.at("Library/Caches/pip")), {});
    std::map<std::string, std::string> byFolder;
    for (const ListedFolder& folder : *pip->listing) byFolder[folder.path] = folder.entries;
    const std::string top = bytes(home.at("Library/Caches/pip"));
    EXPECT_EQ(byFolder.size(), 4u) << "pip, http, wheels and wheels/target: nothing else has visible entries";
    EXPECT_FALSE(byFolder.contains(top + "/.hidden"));
    EXPECT_FALSE(byFolder.contains(top + "/node_modules"));
    EXPECT_FALSE(byFolder.contains(top + "/empty"));
    const std::string& entries = byFolder[top];
    for (const char* expected : {"dhttp", "dwheels", "dnode_modules", "dempty", "flinked"}) {
        EXPECT_NE(entries.find(std::string(expected) + '\0'), std::string::npos) << expected;
    }
    EXPECT_EQ(entries.find(".hidden"), std::string::npos);
}

// Callers that ask for one folder at once share one walk; a stopped walk gives no sum, and
// the index then lists the folder itself.
TEST(SharedWalks, ConcurrentCallersShareOneWalkAndAStoppedOneGivesNoSum)
{
    TempHome home;
    layOut(home);
    SharedWalks walks;
    std::vector<std::thread> callers;
    std::vector<std::optional<qint64>> sums(6);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        callers.emplace_back([&, i] { sums[i] = walks.measure(bytes(home.at("Library")), {})->bytes; });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(walks.walkCount(), 1);
    for (const auto& sum : sums) EXPECT_EQ(sum, DirectoryWalker().allocatedSize(home.at("Library")));

    std::stop_source stopped;
    stopped.request_stop();
    SharedWalks cancelled;
    cancelled.beginIndexView(bytes(home.path()), {});
    EXPECT_EQ(cancelled.measure(bytes(home.at("Library/Caches/pip")), stopped.get_token())->bytes, std::nullopt);
    cancelled.expect(home.at("Library/Caches/pip"));
    const FileIndexQuery index;
    EXPECT_EQ(index.search(home.path(), folderQuery("target"), scanTime, {}, &cancelled).lines,
              FileIndexQuery().search(home.path(), folderQuery("target"), scanTime).lines);
}
