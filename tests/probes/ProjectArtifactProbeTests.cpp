/*
 * Tests ProjectArtifactProbe, which finds folders of one name under the home folder through a
 * search tool or a file index. It keeps the folders its sibling-file rules allow, drops nested and
 * foreign paths, and sizes the rest link-aware. A ToolFixture pairs a temporary home with a fake
 * command runner scripted with mdfind output and with a size table. Each test sets up the disk,
 * the output and the sizes, runs a probe built by probe(), then inspects items, errors, size calls
 * and runner calls. The last test swaps the tool for a file index and checks that one walk serves
 * every probe of a scan.
 */
#include "probes/ProjectArtifactProbe.h"

#include "model/LocalizedStrings.h"
#include "probes/ProbeTestSupport.h"
#include "support/FakeCommandRunner.h"
#include "support/IndexQueries.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace vessa;
using namespace vessa::test;

using vessa::test::folderQuery;
using vessa::test::nameQuery;

namespace {

// The runner's answers are keyed by this tool path together with the exact argument list.
const QString mdfind = QStringLiteral("/usr/bin/mdfind");

struct ToolFixture {
    TempHome home;
    // Held by shared pointer so that every search built by search() talks to the same script and
    // call log.
    std::shared_ptr<FakeCommandRunner> runner = std::make_shared<FakeCommandRunner>();
    std::shared_ptr<PathSizeCalculator> sizes = std::make_shared<PathSizeCalculator>();

    std::shared_ptr<const SpotlightSearch> search() const
    {
        // No index is passed, so results come only from the scripted tool output.
        return std::make_shared<SpotlightSearch>(mdfind, runner, nullptr);
    }
    // The tool prints these paths (relative to the home folder) for the query.
    void prints(const QString& query, const QStringList& relatives, const QString& extra = {})
    {
        QString output;
        // Each line is an absolute path under the temporary home; extra is appended unchanged
        // after the last newline.
        for (const QString& relative : relatives) output += home.at(relative) + QLatin1Char('\n');
        // The answer matches only the arguments -onlyin, the home path and this query. An
        // unscripted call stands for a tool that cannot start, as the failing-search test relies
        // on.
        runner->answer(mdfind, {"-onlyin", home.path(), query}, {0, output + extra});
    }
    // A folder on disk with a size in the table.
    void folder(const QString& relative, qint64 bytes)
    {
        // The table is keyed by the same absolute path that home.at gives and that prints writes
        // into the tool output.
        home.makeFolder(relative);
        sizes->set(home.at(relative), bytes);
    }
    ProbeContext context() const { return probeContext(home.path(), sizes); }
    QStringList at(const QStringList& relatives) const
    {
        QStringList paths;
        for (const QString& relative : relatives) paths.append(home.at(relative));
        return paths;
    }
};

// sibling names the file that must sit beside a folder for it to count. excluded names files whose
// presence beside it rules the folder out, as the sibling-rule test shows.
ProjectArtifactProbe probe(const QString& id, const QString& folderName, std::optional<QString> sibling,
                           QStringList excluded, std::shared_ptr<const SpotlightSearch> search)
{
    return ProjectArtifactProbe(testMetadata(id), folderName, std::move(sibling), std::move(excluded),
                                std::move(search));
}

}  // namespace

TEST(ProjectArtifactProbe, CollapsesNestedPathsToTheOutermost)
{
    struct Case {
        const char* label;
        QStringList input;
        QStringList expected;
    };
    // A path is dropped when another path plus a slash is its prefix, so node_modules2 survives
    // beside node_modules. The survivors come out shorter first, while equal lengths and exact
    // duplicates keep the tool's order.
    const Case cases[] = {
        {"nested", {"/h/a/node_modules/x/node_modules", "/h/a/node_modules"}, {"/h/a/node_modules"}},
        {"prefix without slash stays",
         {"/h/a/node_modules2", "/h/a/node_modules"},
         {"/h/a/node_modules", "/h/a/node_modules2"}},
        {"equal lengths keep tool order", {"/h/b/out", "/h/a/out"}, {"/h/b/out", "/h/a/out"}},
        {"exact duplicates stay", {"/h/a/out", "/h/a/out"}, {"/h/a/out", "/h/a/out"}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(strings(ProjectArtifactProbe::collapseNestedPaths(c.input)), strings(c.expected));
    }
}

TEST(ProjectArtifactProbe, OffersOuterFoldersSizedWithoutFollowingLinks)
{
    ToolFixture f;
    f.folder("src/shop/node_modules", 300);
    f.folder("src/shop/node_modules/react/node_modules", 100);
    // node_modules_old only shares a prefix with node_modules, so the node_modules inside it is
    // not nested and stays.
    f.folder("src/shop/node_modules_old/node_modules", 500);
    // A size of 0 keeps this folder out of the group.
    f.folder("src/empty/node_modules", 0);
    f.folder("src/8F14E45F-CEEA-467F-A8B5-0B2E1C3D4A5F/node_modules", 700);
    f.folder("Library/pnpm/store/v3/node_modules", 700);
    f.folder("src/shop/.pnpm-store/x/node_modules", 700);
    f.folder("src/shop/node_modules/.pnpm/a/node_modules", 700);
    // The nested react folder is listed before its outer folder, so collapsing cannot depend on
    // tool order.
    f.prints(
        folderQuery("node_modules"),
        {"src/shop/node_modules/react/node_modules", "src/shop/node_modules", "src/shop/node_modules_old/node_modules",
         "src/empty/node_modules", "src/8F14E45F-CEEA-467F-A8B5-0B2E1C3D4A5F/node_modules",
         "Library/pnpm/store/v3/node_modules", "src/shop/.pnpm-store/x/node_modules"},
        // Lines that name something else, or lie outside the home folder, are not ours.
        QStringLiteral("/elsewhere/node_modules\n") + f.home.at("src/shop/node_modules/ ") + "\n" +
            f.home.at("src/shop/node_modules2") + "\n" + f.home.path() + "/../x/node_modules\n");

    const ProbeResult result =
        probe("project.nodeModules", "node_modules", std::nullopt, {}, f.search()).run(f.context());

    ASSERT_TRUE(result.group.has_value());
    EXPECT_TRUE(result.errors.empty());
    // Largest first: node_modules_old (500) before shop (300). The nested, empty and package-store
    // folders are all absent.
    EXPECT_EQ(itemPaths(result), strings(f.at({"src/shop/node_modules_old/node_modules", "src/shop/node_modules"})));
    const ScannableItem& item = result.group->items.back();
    EXPECT_EQ(item.name, "node_modules");
    EXPECT_EQ(item.size, 300);
    EXPECT_TRUE(item.isDirectory);
    // Items are keyed by url: plus the absolute path.
    EXPECT_EQ(item.enrichmentKey.rawValue, "url:" + f.home.at("src/shop/node_modules"));
    EXPECT_FALSE(item.displayLabel.has_value());
    // Every request must go through linkAwareSize; one made through size would appear with
    // linkAware false.
    for (const auto& call : f.sizes->calls()) EXPECT_TRUE(call.linkAware) << call.url.toStdString();
    const std::vector<FakeCommandRunner::Call> expectedCalls{
        {mdfind, {"-onlyin", f.home.path(), folderQuery("node_modules")}}};
    // Without a sibling file the probe runs the tool exactly once, searching for the folder name.
    EXPECT_EQ(f.runner->calls(), expectedCalls);
}

TEST(ProjectArtifactProbe, SiblingFilesDecideWhichBuildFoldersCount)
{
    ToolFixture f;
    f.folder("rust/target", 10);
    // Cargo.toml sits beside rust/target but not beside notrust/target.
    f.home.makeFile("rust/Cargo.toml", 1);
    f.folder("notrust/target", 10);
    f.folder("web/build", 20);
    f.home.makeFile("web/package.json", 1);
    // android has package.json but also build.gradle.kts, which the node build probe lists as
    // excluded.
    f.folder("android/build", 30);
    f.home.makeFile("android/package.json", 1);
    f.home.makeFile("android/build.gradle.kts", 1);
    // gradle has both build.gradle and package.json. The gradle probe keeps it, and the node probe
    // excludes it through build.gradle.
    f.folder("gradle/build", 40);
    f.home.makeFile("gradle/build.gradle", 1);
    f.home.makeFile("gradle/package.json", 1);
    // plain/build has no sibling file, so no probe keeps it.
    f.folder("plain/build", 50);
    f.prints(folderQuery("target"), {"rust/target", "notrust/target"});
    f.prints(folderQuery("build"), {"web/build", "android/build", "gradle/build", "plain/build"});

    struct Case {
        const char* label;
        ProjectArtifactProbe probe;
        QStringList expected;
    };
    const Case cases[] = {
        {"cargo target", probe("project.cargoTarget", "target", "Cargo.toml", {}, f.search()), {"rust/target"}},
        {"gradle build", probe("project.gradleBuild", "build", "build.gradle", {}, f.search()), {"gradle/build"}},
        {"node build",
         probe("project.nodeBuild", "build", "package.json", {"build.gradle", "build.gradle.kts"}, f.search()),
         {"web/build"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(itemPaths(c.probe.run(f.context())), strings(f.at(c.expected)));
    }
}

// A probe tells the scan's shared walks that it measures folders of its name that its sibling
// rules keep, so the index walks those once for both; folders the index never enters are not told.
TEST(ProjectArtifactProbe, ExpectsToMeasureTheFoldersItsRulesKeep)
{
    ToolFixture f;
    f.home.makeFile("rust/Cargo.toml", 1);
    f.home.makeFolder("rust/target");
    f.home.makeFolder("notrust/target");
    f.home.makeFile("shop/package.json", 1);
    f.home.makeFolder("shop/node_modules");
    f.home.makeFolder("shop/.next");
    ProbeContext context = f.context();
    // A fresh SharedWalks collects what the three probes announce; every call adds to the same
    // object.
    context.walks = std::make_shared<SharedWalks>();
    probe("project.cargoTarget", "target", "Cargo.toml", {}, f.search()).expectMeasurements(context);
    probe("project.nodeModules", "node_modules", "package.json", {}, f.search()).expectMeasurements(context);
    probe("project.next", ".next", "package.json", {}, f.search()).expectMeasurements(context);

    struct Case {
        const char* relative;
        bool expected;
    };
    // shop/node_modules and shop/.next stay false even though package.json sits beside them, so a
    // matching sibling file alone does not get a folder announced.
    const Case cases[] = {{"rust/target", true},
                          {"notrust/target", false},
                          {"shop/node_modules", false},
                          {"shop/.next", false},
                          {"rust/Cargo.toml", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(expectsToMeasure(*context.walks, f.home.at(c.relative)), c.expected);
    }
}

TEST(ProjectArtifactProbe, DotFoldersAreFoundBesideTheirSiblingFile)
{
    ToolFixture f;
    f.home.makeFile("a/package.json", 1);
    f.folder("a/.next", 10);
    f.home.makeFile("b/package.json", 1);  // no .next beside it
    f.home.makeFile("c/package.json", 1);
    f.home.makeFile("c/.next", 1);  // a file, not a folder
    f.home.makeFile("d/node_modules/pkg/package.json", 1);
    f.folder("d/node_modules/pkg/.next", 10);
    f.folder("e/.next", 20);
    f.home.makeFile("e/package.json.bak", 1);
    // The .next probe searches by the sibling file's name and looks beside each hit. a has a .next
    // folder, b has none, and c's .next is a file. d lies inside node_modules, and e's hit is
    // package.json.bak rather than package.json.
    f.prints(nameQuery("package.json"), {"a/package.json", "b/package.json", "c/package.json",
                                         "d/node_modules/pkg/package.json", "e/package.json.bak"});

    const ProbeResult result = probe("project.next", ".next", "package.json", {}, f.search()).run(f.context());
    EXPECT_EQ(itemPaths(result), strings(f.at({"a/.next"})));
    // The name search is the only tool run; no separate search for .next follows.
    EXPECT_EQ(f.runner->calls().size(), 1u);
}

TEST(ProjectArtifactProbe, FoldersInsideNodeModulesBelongToIt)
{
    ToolFixture f;
    f.home.makeFile("app/package.json", 1);
    f.folder("app/dist", 10);
    f.home.makeFile("app/node_modules/lib/package.json", 1);
    f.folder("app/node_modules/lib/dist", 99);
    f.home.makeFile("node_modules_fan/package.json", 1);
    f.folder("node_modules_fan/dist", 5);
    // node_modules_fan only starts with node_modules, so it is not inside one and its dist stays.
    // The 99-byte dist under app/node_modules is dropped even though it has its own package.json.
    f.prints(folderQuery("dist"), {"app/dist", "app/node_modules/lib/dist", "node_modules_fan/dist"});

    const ProbeResult result = probe("project.nodeDist", "dist", "package.json", {}, f.search()).run(f.context());
    EXPECT_EQ(itemPaths(result), strings(f.at({"app/dist", "node_modules_fan/dist"})));
}

TEST(ProjectArtifactProbe, FailingSearchGivesOneMessageAndNoGroup)
{
    struct Case {
        const char* label;
        std::optional<CommandResult> answer;  // none: the tool cannot be started
    };
    // Exit 1 fails even with output, so the printed path is never used. No answer at all stands
    // for a tool that cannot be started.
    const Case cases[] = {{"exit 1", CommandResult{1, "/x/node_modules\n"}}, {"not started", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ToolFixture f;
        f.folder("p/node_modules", 10);
        if (c.answer) f.runner->answer(mdfind, {"-onlyin", f.home.path(), folderQuery("node_modules")}, *c.answer);
        const ProbeResult result =
            probe("project.nodeModules", "node_modules", std::nullopt, {}, f.search()).run(f.context());
        EXPECT_FALSE(result.group.has_value());
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors.front(), LocalizedStrings::errorSpotlightUnavailable("node_modules"));
        EXPECT_TRUE(result.errors.front().contains("node_modules"));
        // Nothing is sized when the search fails.
        EXPECT_TRUE(f.sizes->calls().empty());
    }
    // The dot-folder search fails the same way, naming the folder it looked for.
    ToolFixture f;
    const ProbeResult result = probe("project.next", ".next", "package.json", {}, f.search()).run(f.context());
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors.front(), LocalizedStrings::errorSpotlightUnavailable(".next"));
}

TEST(ProjectArtifactProbe, NothingFoundGivesNoGroupAndNoMessage)
{
    ToolFixture f;
    f.prints(folderQuery("Pods"), {});
    // Empty output yields exactly ProbeResult::empty(): no group and no message.
    EXPECT_EQ(probe("project.pods", "Pods", std::nullopt, {}, f.search()).run(f.context()), ProbeResult::empty());
}

TEST(ProjectArtifactProbe, CancelledScanSizesNothing)
{
    ToolFixture f;
    f.folder("p/Pods", 10);
    f.prints(folderQuery("Pods"), {"p/Pods"});
    std::stop_source source;
    // Stop is requested before run, so the found folder must not be measured.
    source.request_stop();
    ProbeContext context = f.context();
    context.stop = source.get_token();
    EXPECT_EQ(probe("project.pods", "Pods", std::nullopt, {}, f.search()).run(context), ProbeResult::empty());
    EXPECT_TRUE(f.sizes->calls().empty());
}

TEST(ProjectArtifactProbe, TheIndexAnswersWhereNoToolIsInstalled)
{
    TempHome home;
    auto sizes = std::make_shared<PathSizeCalculator>();
    // makeFolder returns the absolute path, which keys the size table directly.
    const auto folder = [&](const QString& relative, qint64 bytes) { sizes->set(home.makeFolder(relative), bytes); };
    folder("code/web/node_modules", 400);
    // Both lie inside code/web/node_modules, so they belong to it and are not offered on their
    // own, even the dist with its own package.json.
    folder("code/web/node_modules/left-pad/node_modules", 10);
    folder("code/web/node_modules/left-pad/dist", 10);
    home.makeFile("code/web/node_modules/left-pad/package.json", 1);
    folder("code/web/.next", 30);
    folder("code/web/dist", 20);
    home.makeFile("code/web/package.json", 1);
    folder("code/rs/target", 50);
    home.makeFile("code/rs/Cargo.toml", 1);
    folder("code/ios/Pods", 60);
    // Not expected from the node_modules probe, whose only item is code/web/node_modules.
    folder(".hidden/proj/node_modules", 70);

    const auto index = std::make_shared<FileIndexQuery>(QStringList{"node_modules"});
    // No tool path and no runner, so every answer must come from the index.
    const auto search = std::make_shared<SpotlightSearch>(std::nullopt, nullptr, index);
    const ProbeContext context = probeContext(home.path(), sizes);
    struct Case {
        ProjectArtifactProbe probe;
        QStringList expected;
    };
    // gradleBuild finds nothing because no build.gradle exists, and nodeOut and nodeBuild find
    // nothing because no out or build folder exists.
    const Case cases[] = {
        {probe("project.nodeModules", "node_modules", std::nullopt, {}, search), {"code/web/node_modules"}},
        {probe("project.pods", "Pods", std::nullopt, {}, search), {"code/ios/Pods"}},
        {probe("project.cargoTarget", "target", "Cargo.toml", {}, search), {"code/rs/target"}},
        {probe("project.gradleBuild", "build", "build.gradle", {}, search), {}},
        {probe("project.next", ".next", "package.json", {}, search), {"code/web/.next"}},
        {probe("project.nodeDist", "dist", "package.json", {}, search), {"code/web/dist"}},
        {probe("project.nodeOut", "out", "package.json", {}, search), {}},
        {probe("project.nodeBuild", "build", "package.json", {"build.gradle", "build.gradle.kts"}, search), {}},
    };
    // Prepared as a scan starts: the first preparation walks, before any probe runs.
    for (const Case& c : cases) c.probe.prepare(context);
    // After all eight prepare calls the count is still 1.
    EXPECT_EQ(index->walkCount(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe.metadata().id.toStdString());
        const ProbeResult result = c.probe.run(context);
        EXPECT_TRUE(result.errors.empty());
        std::vector<std::string> expected;
        for (const QString& relative : c.expected) expected.push_back(home.at(relative).toStdString());
        EXPECT_EQ(itemPaths(result), expected);
    }
    // All eight instances of one scan share one walk of the home folder.
    EXPECT_EQ(index->walkCount(), 1);
}
