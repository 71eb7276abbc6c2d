/*
 * Checks the Docker probes against a FakeCommandRunner that replays scripted answers per program
 * and argument list, so no real Docker tool runs, except in one test that drives a shell script
 * through SystemCommandRunner. Each probe test builds a Scene with a temporary home, the fake
 * runner and a fake PathSizeCalculator. It registers an answer for `info` and for the listing
 * commands, runs a probe, then checks the group, its items and the calls each fake recorded. The
 * parsing helpers for sizes, image lists and build-cache output are checked directly against
 * tables of cases. The last test checks that probes sharing one ScanMemo within a scan locate the
 * tool once between them.
 */
#include "probes/DockerProbes.h"

#include "model/LocalizedTitles.h"
#include "probes/ProbeTestSupport.h"
#include "probes/ScanMemo.h"
#include "probes/SystemCommandRunner.h"
#include "support/FakeCommandRunner.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

using namespace vessa;
using vessa::test::FakeCommandRunner;
using vessa::test::PathSizeCalculator;
using vessa::test::TempHome;

namespace {

// Never a real tool: every test names its own Docker locations.
const QString fakeDocker = QStringLiteral("/nonexistent/fake/docker");
// The command each location is tried with; several tests count calls whose arguments equal this
// list to tell how many lookups ran.
const QStringList info = {QStringLiteral("info")};
// These argument lists must match what the probes send exactly, since an answer is registered
// under one program and one argument list; a call with no answer counts as unable to start.
const QStringList imageList = {"image", "ls", "--format", "{{.ID}}  {{.Repository}}:{{.Tag}}  {{.Size}}"};
const QStringList volumeList = {"volume", "ls", "-q"};
// The build-cache probe sends the formatted form first and the plain table second; see
// TriesTheFormattedCommandThenThePlainTable.
const QStringList formattedDf = {"system", "df", "--format", "{{.Type}}\t{{.Size}}"};
const QStringList plainDf = {"system", "df"};

// The per-volume command, asking only for the mount point; the volume name sits between `inspect`
// and `--format`.
QStringList inspect(const QString& name)
{
    return {"volume", "inspect", name, "--format", "{{.Mountpoint}}"};
}

// The shared fixture for the probe tests; every member is rebuilt per case, so answers and
// recorded calls never leak between cases.
struct Scene {
    TempHome home;
    std::shared_ptr<FakeCommandRunner> runner = std::make_shared<FakeCommandRunner>();
    std::shared_ptr<PathSizeCalculator> sizes = std::make_shared<PathSizeCalculator>();

    // Only fakeDocker is listed, so whether the tool is found depends on daemonAnswers alone.
    DockerTooling tooling() const { return DockerTooling{runner, {fakeDocker}, std::chrono::seconds(5)}; }
    ProbeContext context() const { return vessa::test::probeContext(home.path(), sizes); }
    // Exit status 0 on `info` is what makes the single location count as found.
    void daemonAnswers() { runner->answer(fakeDocker, info, {0, "Server: ok\n"}); }
    // The folder the image probe falls back to when it gets no image listing; offlineVolumes is
    // the volume probe's fallback inside it.
    QString dataFolder() const { return home.at("Library/Containers/com.docker.docker/Data"); }
    QString offlineVolumes() const { return dataFolder() + "/vms/0/data/docker/volumes"; }
    // True when any recorded call used other arguments; with `info` passed in, false proves only
    // locate attempts ran.
    bool ranAnythingBut(const QStringList& arguments) const
    {
        for (const auto& call : runner->calls()) {
            if (call.arguments != arguments) return true;
        }
        return false;
    }
};

GroupMetadata metadata(const char* id)
{
    return vessa::test::testMetadata(QString::fromLatin1(id));
}

}  // namespace

// Sizes use decimal units: "8.5kB" is 8.5 × 1000 = 8500 bytes and "1.2TB" is 1.2 × 10^12. Blanks
// around the number and before the unit are accepted. Binary units, a missing unit or number, a
// comma, two dots, NaN and overflow all give nullopt; "9300000000TB" is 9.3 × 10^21, beyond
// qint64's range of about 9.22 × 10^18.
TEST(DockerSize, ParsesDecimalUnits)
{
    struct Case {
        const char* text;
        std::optional<qint64> bytes;
    };
    const Case cases[] = {
        {"2.3GB", 2'300'000'000},
        {"8.5kB", 8'500},
        {"187MB", 187'000'000},
        {"0B", 0},
        {"1.2TB", 1'200'000'000'000},
        {"  12.5 MB \n", 12'500'000},
        {"999B", 999},
        {"1.5GiB", std::nullopt},
        {"12", std::nullopt},
        {"", std::nullopt},
        {"GB", std::nullopt},
        {"abcMB", std::nullopt},
        {"1,5GB", std::nullopt},
        {"1.5.2GB", std::nullopt},
        {"1e300TB", std::nullopt},
        {"nanGB", std::nullopt},
        {"9300000000TB", std::nullopt},
    };
    for (const Case& c : cases) {
        // Tags a failure with the input text, since one test walks the whole table.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DockerProbes::parseDockerSize(QString::fromUtf8(c.text)), c.bytes);
    }
}

// Locations are tried in order and the first whose `info` exits 0 wins. {1,0,0} stops at index 1
// after two calls; -1 fails like any other nonzero status; with no answers at all, all three are
// tried and none is found.
TEST(DockerLocate, TriesEachLocationInOrderUntilOneAnswers)
{
    struct Case {
        // statuses[i] is the exit status of `info` at location i.
        std::vector<int> statuses;  // per location; missing answers mean "cannot start"
        std::optional<int> found;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{-1, -1, 0}, 2}, {{1, 1, 1}, std::nullopt}, {{}, std::nullopt}};
    for (const Case& c : cases) {
        FakeCommandRunner runner;
        const QStringList locations = {"/fake/a/docker", "/fake/b/docker", "/fake/c/docker"};
        for (std::size_t i = 0; i < c.statuses.size(); ++i) runner.answer(locations[i], info, {c.statuses[i], {}});
        const auto found = DockerProbes::locateDockerBinary(info, runner, locations);
        EXPECT_EQ(found, c.found ? std::optional<QString>(locations[*c.found]) : std::nullopt);
        // A hit at index k costs k + 1 calls; a miss costs one call per location, here 3.
        const std::size_t expectedCalls = c.found ? *c.found + 1 : 3;
        EXPECT_EQ(runner.calls().size(), expectedCalls);
    }
    // The built-in search order the locator uses when no locations are given.
    EXPECT_EQ(DockerProbes::toolLocations(),
              (QStringList{"/usr/local/bin/docker", "/opt/homebrew/bin/docker", "/usr/bin/docker"}));
}

// A valid name starts with a letter or digit and goes on with letters, digits, `_`, `.` or `-`.
// That rules out "-rf", which would read as an option, along with blanks, slashes, `..` paths and
// a trailing newline.
TEST(DockerVolumeName, FollowsDockersOwnRule)
{
    for (const char* good : {"data", "pg_data-1.0", "0abc", "A"})
        EXPECT_TRUE(DockerProbes::isValidVolumeName(good)) << good;
    for (const char* bad : {"", "-rf", "_x", ".hidden", "a b", "a/b", "../up", "vol\n"})
        EXPECT_FALSE(DockerProbes::isValidVolumeName(bad)) << bad;
}

// Each line must split into ID, repository:tag and size. Blank lines, "bad  line" (two fields), an
// unparseable size ("12") and a repeated ID (nginx:1.27) are dropped, so 8 lines give 3 items. A
// 0-byte image still parses here; only the probe run drops it.
TEST(DockerImages, ParsesOneItemPerImage)
{
    const QString home = "/home/u";
    const QString output =
        "a1b2c3d4e5f6  nginx:latest  187MB\n"
        "\n"
        "ffff00001111  <none>:<none>  1.2GB\n"
        "a1b2c3d4e5f6  nginx:1.27  187MB\n"  // the same image under a second tag
        "bad  line\n"
        "0123456789ab  empty:tag  0B\n"
        "cafecafecafe  weird:size  12\n"
        "   \n";

    const auto items = DockerImagesProbe::parseImageList(output, home);

    ASSERT_EQ(items.size(), 3U);
    const ScannableItem& nginx = items[0];
    // The URL is a path built from home, the Docker data folder and the image ID; it need not
    // exist on disk.
    EXPECT_EQ(nginx.url, "/home/u/Library/Containers/com.docker.docker/Data/images/a1b2c3d4e5f6");
    EXPECT_EQ(nginx.id, nginx.url);
    EXPECT_EQ(nginx.name, "a1b2c3d4e5f6");
    EXPECT_EQ(nginx.size, 187'000'000);
    EXPECT_FALSE(nginx.isDirectory);
    // The "docker:image:" key prefix marks the item as an image for enrichment.
    EXPECT_EQ(nginx.enrichmentKey.rawValue, "docker:image:a1b2c3d4e5f6");
    EXPECT_EQ(nginx.displayLabel, "nginx:latest");
    EXPECT_EQ(items[1].displayLabel, "<none>:<none>");
    EXPECT_EQ(items[1].size, 1'200'000'000);
    EXPECT_EQ(items[2].size, 0);
}

// The probe drops the 0B image and puts the 2GB image ahead of the 187MB one listed before it.
TEST(DockerImages, ListsImagesWhenTheDaemonAnswers)
{
    Scene scene;
    scene.daemonAnswers();
    scene.runner->answer(fakeDocker, imageList,
                         {0, "a1b2c3d4e5f6  nginx:latest  187MB\nbbbbbbbbbbbb  app:1  2GB\n0123456789ab  z:z  0B\n"});

    const ProbeResult result = DockerImagesProbe(metadata("docker.images"), {}, scene.tooling()).run(scene.context());

    ASSERT_TRUE(result.group);
    ASSERT_EQ(result.group->items.size(), 2U);  // the 0-byte image is dropped
    EXPECT_EQ(result.group->items[0].displayLabel, "app:1");
    EXPECT_TRUE(result.errors.empty());
    // Image sizes come from the listing, so the size calculator is never asked.
    EXPECT_TRUE(scene.sizes->calls().empty());  // sizes come from the tool
}

// With no usable listing (no tool, a failed listing, or a listing that cannot start), the probe
// offers the whole data folder as one item measured by the calculator. With no data folder it
// gives nothing. A successful listing with no images also gives nothing, without falling back.
TEST(DockerImages, FallsBackToTheDataFolderWithoutAnswer)
{
    struct Case {
        const char* label;
        bool daemon;
        std::optional<CommandResult> listing;
        bool dataFolder;
        bool offlineItem;
    };
    const Case cases[] = {
        {"no tool, data folder", false, std::nullopt, true, true},
        {"no tool, no data folder", false, std::nullopt, false, false},
        {"listing fails", true, CommandResult{1, {}}, true, true},
        {"listing cannot start", true, std::nullopt, true, true},
        {"no images: no fallback", true, CommandResult{0, "\n"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene;
        if (c.daemon) scene.daemonAnswers();
        if (c.listing) scene.runner->answer(fakeDocker, imageList, *c.listing);
        if (c.dataFolder) {
            // A file inside the data folder makes that folder exist; the folder itself is then
            // given a measured size of 5000.
            scene.home.makeFile("Library/Containers/com.docker.docker/Data/vms/disk.raw", 1);
            scene.sizes->set(scene.dataFolder(), 5'000);
        }

        const ProbeResult result =
            DockerImagesProbe(metadata("docker.images"), {}, scene.tooling()).run(scene.context());

        if (!c.offlineItem) {
            EXPECT_EQ(result, ProbeResult::empty());
            continue;
        }
        ASSERT_TRUE(result.group);
        ASSERT_EQ(result.group->items.size(), 1U);
        const ScannableItem& item = result.group->items[0];
        EXPECT_EQ(item.url, scene.dataFolder());
        EXPECT_EQ(item.size, 5'000);
        EXPECT_TRUE(item.isDirectory);
        // "docker:unsupported" marks the fallback item, which also carries no display label.
        EXPECT_EQ(item.enrichmentKey.rawValue, "docker:unsupported");
        EXPECT_EQ(item.displayLabel, std::nullopt);
    }
}

// A provider replaces the locator. It receives the context's runner, while the commands still run
// on the tooling's runner, which is where the image listing is registered.
TEST(DockerImages, ProviderAnswersInsteadOfTheLocator)
{
    Scene scene;
    auto contextRunner = std::make_shared<FakeCommandRunner>();
    ProbeContext context = scene.context();
    context.runner = contextRunner;
    const CommandRunning* seen = nullptr;
    // Records which runner the provider was handed so the test can compare it with the context's
    // runner.
    DockerBinaryProvider provider = [&](const CommandRunning& runner) -> std::optional<QString> {
        seen = &runner;
        return QStringLiteral("/provided/docker");
    };
    scene.runner->answer("/provided/docker", imageList, {0, "a1b2c3d4e5f6  nginx:latest  1MB\n"});

    const ProbeResult result = DockerImagesProbe(metadata("docker.images"), provider, scene.tooling()).run(context);

    EXPECT_EQ(seen, contextRunner.get());
    ASSERT_TRUE(result.group);
    EXPECT_EQ(result.group->items.size(), 1U);
    // No `info` ran on the tooling's runner, so the locator never ran.
    for (const auto& call : scene.runner->calls()) EXPECT_NE(call.arguments, info);
}

// The listing mixes one clean name, one blank line and one name padded with blanks and a tab, plus
// four names that must not yield an item: "broken" fails inspect, "relative" has a non-absolute
// mount point, "-rf" is an invalid name and "empty" has a blank mount point. Only pg and cache
// remain.
TEST(DockerVolumes, MeasuresEachVolumeAtItsMountPoint)
{
    Scene scene;
    scene.daemonAnswers();
    const QString pg = scene.home.makeFolder("mounts/pg");
    const QString cache = scene.home.makeFolder("mounts/cache");
    scene.sizes->set(pg, 700);
    scene.sizes->set(cache, 300);
    scene.runner->answer(fakeDocker, volumeList, {0, "pg\n\n  cache \t\nbroken\nrelative\n-rf\nempty\n"});
    scene.runner->answer(fakeDocker, inspect("pg"), {0, pg + "\n"});
    // A trailing slash on the mount point still maps to the same folder, which the item URL check
    // shows.
    scene.runner->answer(fakeDocker, inspect("cache"), {0, cache + "/\n"});
    scene.runner->answer(fakeDocker, inspect("broken"), {1, pg + "\n"});
    scene.runner->answer(fakeDocker, inspect("relative"), {0, "mounts/pg\n"});
    scene.runner->answer(fakeDocker, inspect("empty"), {0, "  \n"});

    const ProbeResult result = DockerVolumesProbe(metadata("docker.volumes"), {}, scene.tooling()).run(scene.context());

    ASSERT_TRUE(result.group);
    const auto& items = result.group->items;
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].url, pg);
    EXPECT_EQ(items[0].enrichmentKey.rawValue, "docker:volume:pg");
    EXPECT_EQ(items[0].displayLabel, "pg");
    EXPECT_TRUE(items[0].isDirectory);
    EXPECT_EQ(items[1].url, cache);
    EXPECT_EQ(items[1].enrichmentKey.rawValue, "docker:volume:cache");
    // The invalid name is never passed to any command, not even to inspect.
    for (const auto& call : scene.runner->calls()) EXPECT_FALSE(call.arguments.contains("-rf"));
    // Volumes are measured by disk usage.
    for (const auto& call : scene.sizes->calls()) EXPECT_TRUE(call.preferDiskUsage);
}

TEST(DockerVolumes, FallsBackToTheOfflineVolumeFolders)
{
    struct Case {
        const char* label;
        bool daemon;
        std::optional<CommandResult> listing;
        bool offlineFolder;
        std::size_t items;
    };
    const Case cases[] = {
        {"no tool", false, std::nullopt, true, 2},
        {"listing fails", true, CommandResult{1, {}}, true, 2},
        {"no volumes", true, CommandResult{0, ""}, true, 2},
        {"mount points measure nothing", true, CommandResult{0, "vm-only\n"}, true, 2},
        {"no offline folder", true, CommandResult{0, "vm-only\n"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene;
        if (c.daemon) scene.daemonAnswers();
        if (c.listing) scene.runner->answer(fakeDocker, volumeList, *c.listing);
        // Registered in every case so that, whenever the listing names vm-only, its inspect
        // succeeds and the fallback is reached only through the measurement.
        scene.runner->answer(fakeDocker, inspect("vm-only"), {0, "/var/lib/docker/volumes/vm-only/_data\n"});
        if (c.offlineFolder) {
            scene.home.makeFolder("Library/Containers/com.docker.docker/Data/vms/0/data/docker/volumes/db");
            scene.home.makeFolder("Library/Containers/com.docker.docker/Data/vms/0/data/docker/volumes/web");
            scene.home.makeFolder("Library/Containers/com.docker.docker/Data/vms/0/data/docker/volumes/.hidden");
            scene.home.makeFile("Library/Containers/com.docker.docker/Data/vms/0/data/docker/volumes/metadata.db", 1);
            // Every entry is given 100 bytes, so leaving out .hidden and metadata.db comes from
            // their kind and name, not their size.
            for (const char* name : {"db", "web", ".hidden", "metadata.db"})
                scene.sizes->set(scene.offlineVolumes() + "/" + name, 100);
        }

        const ProbeResult result =
            DockerVolumesProbe(metadata("docker.volumes"), {}, scene.tooling()).run(scene.context());

        if (c.items == 0) {
            EXPECT_EQ(result, ProbeResult::empty());
            continue;
        }
        ASSERT_TRUE(result.group);
        ASSERT_EQ(result.group->items.size(), c.items);
        EXPECT_EQ(result.group->items[0].url, scene.offlineVolumes() + "/db");
        EXPECT_EQ(result.group->items[1].url, scene.offlineVolumes() + "/web");
        for (const ScannableItem& item : result.group->items) {
            EXPECT_EQ(item.enrichmentKey.rawValue, "docker:unsupported");
            EXPECT_TRUE(item.isDirectory);
            EXPECT_EQ(item.displayLabel, std::nullopt);
        }
    }
}

// The "Build Cache" row is found in either output, with any letter case. In the formatted output,
// size follows a tab. In the plain table it is the SIZE column, the third value after the row name
// (2.3GB, not the RECLAIMABLE one). "build cache\tgarbage" is passed over and the later "BUILD
// CACHE\t7kB" row gives 7000. A 0B row still parses to an item here.
TEST(DockerBuildCache, ReadsFormattedAndPlainOutput)
{
    struct Case {
        const char* output;
        std::optional<qint64> bytes;
    };
    const Case cases[] = {
        {"Images\t1.2GB\nContainers\t0B\nLocal Volumes\t3MB\nBuild Cache\t2.3GB\n", 2'300'000'000},
        {"TYPE            TOTAL     ACTIVE    SIZE      RECLAIMABLE\n"
         "Images          3         1         1.2GB     800MB (66%)\n"
         "Build Cache     45        0         2.3GB     2.3GB\n",
         2'300'000'000},
        {"build cache\tgarbage\nBUILD CACHE\t7kB\n", 7'000},
        {"Build Cache\t0B\n", 0},
        {"Images\t1GB\n", std::nullopt},
        {"Build Cache  x  y\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const auto item = DockerBuildCacheProbe::parseBuildCacheItem(QString::fromUtf8(c.output), "/home/u");
        ASSERT_EQ(item.has_value(), c.bytes.has_value());
        if (!item) continue;
        EXPECT_EQ(item->size, *c.bytes);
        EXPECT_EQ(item->url, "/home/u/Library/Containers/com.docker.docker/Data/buildcache");
        EXPECT_EQ(item->name, "buildcache");
        EXPECT_TRUE(item->isDirectory);
        EXPECT_EQ(item->enrichmentKey.rawValue, "docker:prune:buildcache");
        // The label is the localized title of the build-cache probe.
        EXPECT_EQ(item->displayLabel, LocalizedTitles::probeTitle("docker.buildcache"));
    }
}

// The plain table is used when the formatted command fails or has no Build Cache row. A 0B cache
// gives an empty result, as does failure of both commands or a missing tool.
TEST(DockerBuildCache, TriesTheFormattedCommandThenThePlainTable)
{
    struct Case {
        const char* label;
        bool daemon;
        std::optional<CommandResult> formatted;
        std::optional<CommandResult> plain;
        std::optional<qint64> bytes;
    };
    const Case cases[] = {
        {"formatted", true, CommandResult{0, "Build Cache\t1GB\n"}, std::nullopt, 1'000'000'000},
        {"formatted fails", true, CommandResult{125, {}}, CommandResult{0, "Build Cache   4   0   5MB   5MB\n"},
         5'000'000},
        {"formatted unusable", true, CommandResult{0, "Images\t1GB\n"}, CommandResult{0, "Build Cache 1 0 2kB 2kB\n"},
         2'000},
        {"both fail", true, CommandResult{1, {}}, CommandResult{1, {}}, std::nullopt},
        {"empty cache", true, CommandResult{0, "Build Cache\t0B\n"}, std::nullopt, std::nullopt},
        {"no tool", false, CommandResult{0, "Build Cache\t1GB\n"}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene;
        if (c.daemon) scene.daemonAnswers();
        if (c.formatted) scene.runner->answer(fakeDocker, formattedDf, *c.formatted);
        if (c.plain) scene.runner->answer(fakeDocker, plainDf, *c.plain);

        const ProbeResult result =
            DockerBuildCacheProbe(metadata("docker.buildcache"), {}, scene.tooling()).run(scene.context());

        if (!c.bytes) {
            EXPECT_EQ(result, ProbeResult::empty());
            if (!c.daemon) {
                // Without a tool, nothing but locate attempts ran, even though a formatted answer
                // was registered.
                EXPECT_FALSE(scene.ranAnythingBut(info));
            }
            continue;
        }
        ASSERT_TRUE(result.group);
        ASSERT_EQ(result.group->items.size(), 1U);
        EXPECT_EQ(result.group->items[0].size, *c.bytes);
    }
}

// The real runner against a fake tool: the arguments arrive as the tool expects them.
TEST(DockerProbes, PassTheirArgumentsToTheToolUnchanged)
{
    // Runs the real SystemCommandRunner against a script that logs its arguments, to show that
    // tabs, braces and repeated blanks reach the tool unchanged.
    TempHome home;
    const QString log = home.at("docker.log");
    // The script appends each argument followed by `|`, then a newline, to the log; it exits 0 for
    // `info` and prints a canned listing for `image ls` and `system df`.
    const QString script =
        home.makeFile("bin/docker", QStringLiteral("#!/bin/sh\n"
                                                   "printf '%s|' \"$@\" >> '%1'\n"
                                                   "echo >> '%1'\n"
                                                   "case \"$1 $2\" in\n"
                                                   "  'info ') exit 0 ;;\n"
                                                   "  'image ls') printf 'a1b2c3d4e5f6  nginx:latest  187MB\\n' ;;\n"
                                                   "  'system df') printf 'Build Cache\\t2.3GB\\n' ;;\n"
                                                   "esac\n")
                                        .arg(log)
                                        .toUtf8());
    // The script must be executable or the runner could not start it at this location.
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);
    // The first location does not exist and cannot start, so it leaves no log line; the script is
    // found second.
    const DockerTooling tooling{
        std::make_shared<SystemCommandRunner>(), {home.at("bin/missing"), script}, std::chrono::seconds(10)};
    const ProbeContext context = vessa::test::probeContext(home.path(), std::make_shared<PathSizeCalculator>());

    const ProbeResult images = DockerImagesProbe(metadata("docker.images"), {}, tooling).run(context);
    const ProbeResult cache = DockerBuildCacheProbe(metadata("docker.buildcache"), {}, tooling).run(context);

    ASSERT_TRUE(images.group);
    EXPECT_EQ(images.group->items[0].size, 187'000'000);
    ASSERT_TRUE(cache.group);
    EXPECT_EQ(cache.group->items[0].size, 2'300'000'000);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each probe locates the tool on its own (no memo in this context), then sends one command.
    // The formatted df succeeded, so the plain table was never asked for.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              "info|\n"
              "image|ls|--format|{{.ID}}  {{.Repository}}:{{.Tag}}  {{.Size}}|\n"
              "info|\n"
              "system|df|--format|{{.Type}}\t{{.Size}}|\n");
}

// Without a shared memo each probe locates the tool itself. With one ScanMemo per scan, three
// probes on three threads share a single lookup, and their results are unchanged. A lookup costs 2
// `info` runs when the daemon answers at the second location and 3 when none answers.
TEST(DockerProbes, ThreeProbesOfOneScanLocateTheToolOnce)
{
    struct Case {
        const char* label;
        bool daemon;
        std::size_t infoRunsPerScan;  // one per location tried
    };
    const Case cases[] = {{"daemon answers at the second place", true, 2}, {"no daemon anywhere", false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene;
        const QStringList locations = {"/nonexistent/a/docker", fakeDocker, "/nonexistent/c/docker"};
        if (c.daemon) {
            scene.daemonAnswers();
            scene.runner->answer(fakeDocker, imageList, {0, "a1b2c3d4e5f6  nginx:latest  187MB\n"});
            scene.runner->answer(fakeDocker, volumeList, {0, ""});
            scene.runner->answer(fakeDocker, formattedDf, {0, "Build Cache\t2.3GB\n"});
        }
        const DockerTooling tooling{scene.runner, locations, std::chrono::seconds(5)};
        const std::vector<std::shared_ptr<const ScanProbe>> probes = {
            std::make_shared<DockerImagesProbe>(metadata("docker.images"), DockerBinaryProvider{}, tooling),
            std::make_shared<DockerVolumesProbe>(metadata("docker.volumes"), DockerBinaryProvider{}, tooling),
            std::make_shared<DockerBuildCacheProbe>(metadata("docker.buildcache"), DockerBinaryProvider{}, tooling)};
        const auto infoRuns = [&] {
            std::size_t count = 0;
            for (const auto& call : scene.runner->calls()) count += call.arguments == info ? 1 : 0;
            return count;
        };
        // Each probe on its own, as before: one lookup each.
        std::vector<ProbeResult> alone;
        for (const auto& probe : probes) alone.push_back(probe->run(scene.context()));
        // Three solo runs mean three lookups: 3 × 2 = 6 `info` runs, or 3 × 3 = 9.
        ASSERT_EQ(infoRuns(), 3 * c.infoRunsPerScan);

        // Two scans, each sharing one memo among its probes running side by side.
        for (int scan = 1; scan <= 2; ++scan) {
            ProbeContext context = scene.context();
            // A fresh memo per scan, so the second scan locates the tool again rather than reusing
            // the first scan's answer.
            context.memo = std::make_shared<ScanMemo>();
            std::vector<ProbeResult> shared(probes.size());
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < probes.size(); ++i)
                threads.emplace_back([&, i] {
                    // As the engine does: each probe prepared as the scan starts, then run.
                    probes[i]->prepare(context);
                    shared[i] = probes[i]->run(context);
                });
            for (auto& thread : threads) thread.join();
            EXPECT_EQ(shared, alone);
            // Each scan adds exactly one lookup: after scan 1 with the daemon answering, (3 + 1) ×
            // 2 = 8 `info` runs.
            EXPECT_EQ(infoRuns(), (3 + static_cast<std::size_t>(scan)) * c.infoRunsPerScan);
        }
        EXPECT_EQ(alone[0].group.has_value(), c.daemon);
        EXPECT_EQ(alone[2].group.has_value(), c.daemon);
    }
}
