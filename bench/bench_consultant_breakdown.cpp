// The consultant breakdown over a large cleanup list: the coverage set against the
// straightforward pass over every counted path for every item, and the breakdown alone over
// one group of up to a million items, whose time should grow with the items.
#include "engine/ConsultantBreakdown.h"
#include "model/Paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace vessa;

namespace {

// Builds an item whose id and url are both the path and whose name is the path's last component;
// the enrichment key is "url:" followed by the path.
ScannableItem item(const QString& path, qint64 size)
{
    ScannableItem made;
    made.id = path;
    made.url = path;
    made.name = Paths::lastComponent(path);
    made.size = size;
    made.enrichmentKey = {"url:" + path};
    return made;
}

// A cleanup list of about itemCount items, shaped like a developer's home folder: many
// project artifacts, caches with folders nested inside other cache folders, Docker objects
// that are not paths, and some groups reported twice.
std::vector<CleanupGroup> makeGroups(int itemCount)
{
    // A fixed seed, so each itemCount always yields the same list, and main's agreement check sees
    // the same shape the benchmarks time.
    std::mt19937 random(42);
    const QString home = QStringLiteral("/home/dev");
    std::vector<std::pair<QString, std::vector<ScannableItem>>> groups;
    // Appends to the group with this id, creating it at the end on first use, so groups keep the
    // order in which their ids first appear; the linear search is over group ids, not items.
    auto add = [&](const QString& id, const QString& path) {
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == id; });
        if (found == groups.end()) {
            groups.push_back({id, {}});
            found = groups.end() - 1;
        }
        // Sizes fall between 4,096 and 4,096 + 49,999,999 bytes.
        found->second.push_back(item(path, 4096 + static_cast<qint64>(random() % 50'000'000)));
    };
    const QString artifactNames[] = {"node_modules", "target", "build", ".next", "dist", "Pods", ".build"};
    const QString caches[] = {"cache.npm",   "cache.pnpm",  "cache.yarn",    "cache.cargo", "cache.gradle",
                              "cache.pip",   "cache.uv",    "cache.go",      "cache.maven", "cache.jetbrains",
                              "cache.nuget", "cache.rbenv", "cache.swiftpm", "cache.bun",   "cache.homebrew"};
    // One item in twenty is a repeat, so that the list holds itemCount items in all.
    const int repeated = itemCount / 20;
    // With itemCount 20,000, repeated is 1,000, so 19,000 items are generated here and up to 1,000
    // more come from the second report below.
    for (int i = 0; i < itemCount - repeated; ++i) {
        // The kinds are weighted: 0 to 6 (seven in twenty) are project artifacts, 7 to 11 (five in
        // twenty) are caches, and every other kind takes one in twenty.
        const int kind = static_cast<int>(random() % 20);
        const QString n = QString::number(i);
        if (kind < 7) {
            add("project.artifacts",
                home + "/src/team" + QString::number(i % 40) + "/project" + n + "/" + artifactNames[i % 7]);
        } else if (kind < 12) {
            const QString& cache = caches[i % std::size(caches)];
            // mid(6) drops the "cache." prefix, so "cache.npm" gives the folder ".cache/npm".
            add(cache, home + "/.cache/" + cache.mid(6) + "/entry" + n);
        } else if (kind == 12) {
            // Discovered folders, often inside a package-manager cache counted under the same category.
            const QString& cache = caches[(i + 15 - 5) % std::size(caches)];
            // The cache index (i + 10) % 15 equals (i - 5) % 15, so this path lies inside item i -
            // 5's folder whenever that item was a cache. For example, i = 20 gives
            // ".cache/npm/entry15/inner", and item 15 used caches[0], which is npm.
            add("discover.caches", home + "/.cache/" + cache.mid(6) + "/entry" + QString::number(i - 5) + "/inner");
        } else if (kind == 13) {
            add("xcode.derivedData", home + "/Library/Developer/Xcode/DerivedData/App" + n);
        } else if (kind == 14) {
            // Docker ids are not paths, so they never nest with anything; odd i go to images and
            // even i to volumes.
            add(i % 2 ? "docker.images" : "docker.volumes", "docker:image:" + n);
        } else if (kind == 15) {
            add("downloads.stale", home + "/Downloads/file" + n + ".zip");
        } else if (kind == 16) {
            add("installers.forgotten", home + "/Downloads/setup" + n + ".dmg");
        } else if (kind == 17) {
            add("logs.stale", home + "/Library/Logs/app" + n);
        } else if (kind == 18) {
            add("apps.unused", "/Applications/App" + n + ".app");
        } else {
            add("xcode.simulators.all", home + "/Library/Developer/CoreSimulator/Devices/" + n);
        }
    }
    std::vector<CleanupGroup> result;
    for (auto& [id, items] : groups) {
        CleanupGroup group;
        group.id = id;
        group.title = id;
        group.items = std::move(items);
        // Groups whose id starts with "apps" get the baseline revisar, and all others get seguro.
        group.baselineSafety = id.startsWith("apps") ? Safety::revisar : Safety::seguro;
        result.push_back(std::move(group));
    }
    // A second report of the first group, overlapping it.
    CleanupGroup again = result.front();
    // The copy keeps the first group's id, and it is cut to at most repeated items. If the first
    // group is smaller, the list ends up short of itemCount.
    again.items.resize(std::min<std::size_t>(again.items.size(), static_cast<std::size_t>(repeated)));
    // Each repeat is one byte larger, so its size differs from the item it copies.
    for (auto& repeat : again.items) repeat.size += 1;
    result.push_back(std::move(again));
    return result;
}

// The coverage rule as written: every counted path is compared with every new one.
bool isPathCountedByScan(const std::vector<QString>& counted, const QString& path)
{
    for (const QString& other : counted) {
        if (path == other) return true;
        // A path counts when an already counted path is its ancestor at a '/' boundary: "/a/b"
        // covers "/a/b/c" but not "/a/bc". The next line covers the reverse case, where the new
        // path is the ancestor.
        if (path.size() > other.size() && path.startsWith(other) && path.at(other.size()) == u'/') return true;
        if (other.size() > path.size() && other.startsWith(path) && other.at(path.size()) == u'/') return true;
    }
    return false;
}

// Categories are visited in table order. For each probe id, only the first merged group with that
// id is taken, so the first category to count a path keeps it. Every lookup scans all counted
// paths, which makes the pass quadratic in items.
ConsultantBreakdown quadraticBreakdown(const std::vector<CleanupGroup>& groups, qint64 usedBytes)
{
    const auto merged = ConsultantBreakdown::groupsByID(groups);
    std::vector<QString> counted;
    qint64 explained = 0;
    std::vector<ConsultantCategorySummary> summaries;
    for (const auto& category : ConsultantCategory::table()) {
        std::vector<CleanupGroup> collected;
        for (const auto& id : category.probeIDs) {
            for (const auto& group : merged) {
                if (group.id == id) {
                    collected.push_back(group);
                    break;
                }
            }
        }
        if (collected.empty()) continue;
        // Safety starts at seguro and is raised by maxSafety to the highest baseline among the
        // groups whose items were counted.
        ConsultantCategorySummary summary{category, 0, 0, Safety::seguro, {}};
        for (const auto& group : collected) {
            for (const auto& it : group.items) {
                const QString path = Paths::standardize(it.url);
                if (isPathCountedByScan(counted, path)) continue;
                counted.push_back(path);
                summary.totalBytes += it.size;
                summary.itemCount += 1;
                summary.aggregatedSafety = maxSafety(summary.aggregatedSafety, group.baselineSafety);
            }
        }
        // A category whose items were all covered earlier, or whose sizes add to zero, is left
        // out.
        if (summary.totalBytes < 1) continue;
        explained += summary.totalBytes;
        summary.groups = std::move(collected);
        summaries.push_back(std::move(summary));
    }
    ConsultantBreakdown::sortSummaries(summaries);
    // Unexplained bytes are clamped at zero when the counted sizes exceed usedBytes.
    return {std::move(summaries), std::max<qint64>(0, usedBytes - explained), explained, usedBytes};
}

constexpr qint64 kUsedBytes = 900'000'000'000;

void BM_ConsultantBreakdown(benchmark::State& state)
{
    const auto groups = makeGroups(static_cast<int>(state.range(0)));
    // The groups are built before the loop, so only build is timed; DoNotOptimize keeps the result
    // from being discarded.
    for (auto _ : state) benchmark::DoNotOptimize(ConsultantBreakdown::build(groups, kUsedBytes));
    // Reports items per second, with the argument as the item count of each iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The shape of a large restored scan: every item in the one group of project artifacts.
std::vector<CleanupGroup> oneGroupOf(int itemCount)
{
    CleanupGroup group;
    group.id = QStringLiteral("project.artifacts");
    group.title = group.id;
    group.items.reserve(static_cast<std::size_t>(itemCount));
    for (int i = 0; i < itemCount; ++i) {
        // Paths are spread over 100 team folders and never nest, so every item is counted.
        group.items.push_back(item(QStringLiteral("/home/dev/code/team-%1/project-%2/node_modules").arg(i % 100).arg(i),
                                   4096 + (qint64(i) * 7919) % 50'000'000));
    }
    return {std::move(group)};
}

void BM_ConsultantBreakdownOneGroup(benchmark::State& state)
{
    const auto groups = oneGroupOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ConsultantBreakdown::build(groups, kUsedBytes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ConsultantBreakdownQuadraticReference(benchmark::State& state)
{
    const auto groups = makeGroups(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(quadraticBreakdown(groups, kUsedBytes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The quadratic reference stops at 20,000 items because its time grows with the square of the
// count.
BENCHMARK(BM_ConsultantBreakdown)->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsultantBreakdownOneGroup)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ConsultantBreakdownQuadraticReference)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The two must agree before their speeds mean anything.
    const auto groups = makeGroups(20'000);
    const ConsultantBreakdown fast = ConsultantBreakdown::build(groups, kUsedBytes);
    // The check runs before any benchmark, so a mismatch exits with failure and no timings are
    // printed.
    if (!(fast == quadraticBreakdown(groups, kUsedBytes))) {
        std::fprintf(stderr, "the breakdowns differ\n");
        return EXIT_FAILURE;
    }
    // Listed minus counted is the number of items dropped, either because they were already
    // covered or because they belong to no category.
    std::size_t listed = 0;
    for (const auto& group : groups) listed += group.items.size();
    std::size_t counted = 0;
    for (const auto& summary : fast.categories) counted += static_cast<std::size_t>(summary.itemCount);
    std::fprintf(stderr, "%zu items listed, %zu counted in %zu categories; both breakdowns agree\n", listed, counted,
                 fast.categories.size());

    // Initialize removes the library's own flags from argv, and any argument left over ends the
    // run with failure.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
