/*
 * Checks the Presentation functions that turn a list of cleanup groups into what the view shows:
 * search filtering, section subtotals, bar segments, group totals, subtitles, display names,
 * enrichment resolution and the refining flag. Groups come from the GroupFixtures helpers. The
 * Rows struct supplies the enrichment entries, analyzing keys and discovered URLs that
 * Presentation::Inputs carries. Figures are checked from a sorted pass and from a ListIndex over
 * the same list, and the two must agree. Most tests are tables of cases run under SCOPED_TRACE, so
 * a failure names its case.
 */
#include "viewmodels/Presentation.h"

#include "GroupFixtures.h"
#include "engine/GroupConsolidation.h"
#include "model/LocalizedTitles.h"
#include "platform/Locations.h"
#include "probes/ScanProbe.h"
#include "viewmodels/ListIndex.h"

#include <gtest/gtest.h>

namespace vessa::test {
namespace {

const CleanupSection caches = CleanupSection::caches();
const CleanupSection system = CleanupSection::system();
const CleanupSection development = CleanupSection::development();

// What a group restored from scan-cache.json carries: the section id as its title.
CleanupSection restored(const CleanupSection& section)
{
    // Keeps the id and sortIndex but replaces the title, so tests can show that sections are
    // matched by id alone.
    return CleanupSection{section.id, section.id, section.sortIndex};
}

template <typename Groups>
std::vector<QString> ids(const Groups& groups)
{
    std::vector<QString> result;
    for (const auto& g : groups) result.push_back(g.id);
    return result;
}

// Presentation::sections takes the list as a shared pointer to const groups, so this wraps a
// vector the same way.
Presentation::SectionGroups::List shared(std::vector<CleanupGroup> groups)
{
    return std::make_shared<const std::vector<CleanupGroup>>(std::move(groups));
}

// Bundles the three inputs the row functions read. A default Rows means no enrichment entries,
// nothing being analyzed and nothing discovered.
struct Rows {
    EnrichmentEntries entries;
    std::set<EnrichmentKey> analyzing;
    QSet<FileUrl> discovered;
    Presentation::Inputs inputs() const { return {entries, analyzing, discovered}; }
};

TEST(Presentation, SearchMatchesGroupTitlesAndLocalizedSectionTitles)
{
    auto npm = group("cache.npm", caches, {item("/h/n", 1)});
    npm.title = QStringLiteral("npm cache");
    auto trash = group("trash", system, {item("/h/t", 1)});
    trash.title = QStringLiteral("Trash");
    auto derived = group("xcode.derivedData", development, {item("/h/d", 1)});
    derived.title = QStringLiteral("Derived Data");
    const std::vector<CleanupGroup> groups = {npm, trash, derived};

    struct Case {
        QString search;
        std::vector<QString> kept;
    };
    // Whitespace-only and empty text keep every group. Other text is trimmed and matched without
    // regard to case. It is matched against group titles and against the localized title of each
    // group's section, so the upper-cased caches title keeps cache.npm.
    const Case cases[] = {
        {" \n\t ", {"cache.npm", "trash", "xcode.derivedData"}},
        {"", {"cache.npm", "trash", "xcode.derivedData"}},
        {"  TRASH\n", {"trash"}},
        {"derived", {"xcode.derivedData"}},
        {LocalizedTitles::sectionTitle("caches").toUpper(), {"cache.npm"}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        EXPECT_EQ(ids(Presentation::filteredGroups(groups, c.search, Rows{}.inputs())), c.kept);
    }
}

// The names a row shows and the item's path are searched too: a group whose title does not hold
// the text shows only its items that do.
TEST(Presentation, SearchFindsItemsByShownNameAndPath)
{
    Rows rows;
    auto slack = item("/h/.config/Slack", 10);
    auto support = group("discover.appSupport", CleanupSection::apps(), {item("/h/.config/other", 5), slack});
    support.title = QStringLiteral("Application support");
    const auto shop = item("/h/src/shop/node_modules", 30), blog = item("/h/src/blog/node_modules", 20),
               rusty = item("/h/src/rusty/target", 40);
    auto artifacts = group("project.artifacts", development, {shop, rusty, blog});
    artifacts.title = QStringLiteral("Build outputs");
    // A name only the enrichment gives: the path does not hold it.
    auto photos = item("/h/.local/share/xyz", 7);
    rows.entries[photos.enrichmentKey] = enrichment(Safety::revisar, "Photo library remains");
    auto misc = group("discover.misc", caches, {photos, item("/h/.local/share/abc", 3)});
    misc.title = QStringLiteral("Other");
    const std::vector<CleanupGroup> groups = {support, artifacts, misc};

    struct Case {
        const char* search;
        std::vector<QString> groupIDs;
        std::vector<std::vector<QString>> itemURLs;
    };
    // "node" matches two paths, and rusty is dropped from between them while the rest keep list
    // order. Matching the group title keeps all three items. "photo library" is found only through
    // the enrichment's friendly name.
    const Case cases[] = {
        {"Slack", {"discover.appSupport"}, {{slack.url}}},
        {"node", {"project.artifacts"}, {{shop.url, blog.url}}},
        {" SHOP ", {"project.artifacts"}, {{shop.url}}},
        {"photo library", {"discover.misc"}, {{photos.url}}},
        {"build outputs", {"project.artifacts"}, {{shop.url, rusty.url, blog.url}}},
        {"nothing like it", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        // The result is compared as group ids and, for each kept group, its remaining item URLs.
        // This checks both which groups stay and which rows they keep.
        const auto kept = Presentation::filteredGroups(groups, c.search, rows.inputs());
        EXPECT_EQ(ids(kept), c.groupIDs);
        std::vector<std::vector<QString>> urls;
        for (const auto& g : kept) {
            urls.emplace_back();
            for (const auto& i : g.items) urls.back().push_back(i.url);
        }
        EXPECT_EQ(urls, c.itemURLs);
    }
}

// Every figure counts a path once: a path listed in two groups, or lying inside another listed
// item, adds nothing more to a group, a section or the bar, and the bar's segments add up to
// the candidates total.
TEST(Presentation, FiguresCountEachPathAndEachFileOnce)
{
    // In the first case appImage appears in two download groups but adds its 170 bytes only once,
    // so the section shows 170 + 30 = 200.
    const auto appImage = item("/h/Downloads/Obsidian-1.4.16.AppImage", 170);
    const auto iso = item("/h/Downloads/debian.iso", 30);
    // pip lies inside cache. When cache comes first in caches and pip sits with modules in
    // development, development still shows 240, but its segment is only the 40 bytes of modules.
    const auto cache = item("/h/.cache", 500), pip = item("/h/.cache/pip", 200);
    const auto modules = item("/h/src/shop/node_modules", 40);
    // sections holds each section's id and subtotal in display order, segments holds the bar's
    // pieces in that same order, and shared holds each section's bytes that another section also
    // counts.
    struct Case {
        const char* name;
        std::vector<CleanupGroup> groups;
        std::vector<std::pair<QString, qint64>> sections;  // id, subtotal
        std::vector<qint64> segments;
        std::vector<qint64> shared;  // per section: what other sections count too
    };
    // A store whose 60-byte file is linked into two projects.
    const auto store = withLinks(item("/h/.local/share/pnpm/store", 100), {{1, 60, 3, 1}});
    // app1 and app2 carry the same link entry as the store, so the three share one file. The
    // projects' 70 + 70 becomes 80 in their section, and only 20 is left for their segment after
    // the store's section has counted the 60.
    const auto app1 = withLinks(item("/h/code/app1/node_modules", 70), {{1, 60, 3, 1}});
    const auto app2 = withLinks(item("/h/code/app2/node_modules", 70), {{1, 60, 3, 1}});
    // Sections follow sort index, not listing order: in the seventh case caches is listed first,
    // yet system leads. There /h/ab is not inside /h/a, while /h/a/ counts as /h/a itself. So
    // system shows 20 + 5 = 25, and caches' 10 adds only 5 to the bar. That makes 30, which is 20
    // plus the larger size of /h/a. The zero-byte group makes no section.
    const Case cases[] = {
        {"one file in two groups of a section",
         {group("downloads.unopened", CleanupSection::downloads(), {appImage}),
          group("downloads.large", CleanupSection::downloads(), {appImage, iso})},
         {{"downloads", 200}},
         {200},
         {0}},
        {"a folder and an item inside it, in one section",
         {group("cache.user", caches, {cache}), group("cache.pip", caches, {pip})},
         {{"caches", 500}},
         {500},
         {0}},
        {"the inner item listed first, in an earlier section",
         {group("cache.pip", system, {pip}), group("cache.user", caches, {cache})},
         {{"system", 200}, {"caches", 500}},
         {200, 300},
         {200, 200}},
        {"the outer folder listed first: the inner item adds nothing to its section's segment",
         {group("cache.user", caches, {cache}), group("dev.pip", development, {pip, modules})},
         {{"caches", 500}, {"development", 240}},
         {500, 40},
         {200, 200}},
        {"a path listed twice at two sizes counts with the larger",
         {group("a", caches, {item("/h/x", 100)}), group("b", development, {item("/h/x", 300)})},
         {{"caches", 100}, {"development", 300}},
         {100, 200},
         {100, 100}},
        {"three levels in three sections, the middle one first",
         {group("cache.pip", system, {pip}), group("cache.user", caches, {cache}),
          group("deep", development, {item("/h/.cache/pip/wheels", 50), item("/h/.cache/x", 7)})},
         {{"system", 200}, {"caches", 500}, {"development", 57}},
         {200, 300, 0},
         {200, 207, 57}},
        {"a name that begins like a listed folder is not inside it; an empty group shows nothing",
         {group("a", caches, {item("/h/a", 10)}), group("b", system, {item("/h/ab", 20), item("/h/a/", 5)}),
          group("zero", development, {item("/h/zero", 0)})},
         {{"system", 25}, {"caches", 10}},
         {25, 5},
         {5, 5}},
        {"a file linked into two projects counts once in their section; the store's section shares it",
         {group("cache.pnpm", caches, {store}), group("project.artifacts", development, {app1, app2})},
         {{"caches", 100}, {"development", 80}},
         {100, 20},
         {60, 60}},
        {"sections that share nothing say nothing",
         {group("project.artifacts", development, {app1, app2}), group("cache.pip", caches, {pip})},
         {{"caches", 200}, {"development", 80}},
         {200, 80},
         {0, 0}},
    };
    // Ten sections, each holding the folder around the one the section before it holds.
    Case nested{"ten sections, each around the one before", {}, {}, {}, {}};
    // Section k lists /h/n followed by /x repeated 9 - k times, at (k + 1) * 10 bytes, so s0 is
    // the deepest. For k = 3 that is 40 bytes, of which the sections inside it already hold 30,
    // leaving a segment of 10.
    for (int k = 0; k < 10; ++k) {
        const QString id = QStringLiteral("s%1").arg(k);
        const QString path = QStringLiteral("/h/n") + QStringLiteral("/x").repeated(9 - k);
        nested.groups.push_back(group(id, CleanupSection{id, id, 100 + k}, {item(path, (k + 1) * 10)}));
        nested.sections.emplace_back(id, (k + 1) * 10);
        nested.segments.push_back(10);
        // Every section but the outermost lies inside it; the outermost shares what the one
        // inside it holds.
        nested.shared.push_back(k < 9 ? (k + 1) * 10 : 90);
    }
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back(nested);
    for (const auto& c : all) {
        // Each case runs twice: once with sections worked out by sorting, and once read off a
        // ListIndex of the same list. Both must give the same subtotals, segments and shares.
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(indexed ? "read off the list's index" : "sorted");
            const ListIndex index(c.groups);
            const auto sections = Presentation::sections(shared(c.groups), indexed ? &index : nullptr);
            std::vector<std::pair<QString, qint64>> subtotals;
            for (const auto& entry : sections) subtotals.emplace_back(entry.section.id, entry.bytes);
            EXPECT_EQ(subtotals, c.sections);
            std::vector<qint64> segments;
            qint64 sum = 0;
            for (const auto& segment : Presentation::storageSegments(sections)) {
                segments.push_back(segment.bytes);
                sum += segment.bytes;
            }
            EXPECT_EQ(segments, c.segments);
            // The bar's pieces add up to the distinct bytes of the whole list, so no path is
            // counted twice across sections.
            EXPECT_EQ(sum, GroupConsolidation::distinctBytes(c.groups));
            std::vector<qint64> shares;
            for (const auto& entry : sections) shares.push_back(entry.sharedBytes);
            EXPECT_EQ(shares, c.shared);
            // A segment can only leave bytes out of its section's subtotal, never add to it.
            for (std::size_t i = 0; i < sections.size() && i < segments.size(); ++i) {
                EXPECT_LE(segments[i], sections[i].bytes);
            }
            // The legend names a section with its header's figures, whatever its piece of the bar.
            const auto legend = Presentation::storageSegments(sections);
            for (std::size_t i = 0; i < sections.size() && i < legend.size(); ++i) {
                EXPECT_EQ(legend[i].figure(), sections[i].bytes);
                EXPECT_EQ(legend[i].sharedBytes, sections[i].sharedBytes);
            }
        }

        // Each group's total read from an index of the list, as the view model reads it.
        const ListIndex index(c.groups);
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(index.groupBytes(int(g)), Presentation::groupTotal(c.groups[g]));
        }
    }

    // These cases check one group's total on its own. A path listed twice counts at its larger
    // size, and an item inside a listed folder adds nothing. The folder's own size stands for what
    // lies inside it, so an empty folder around 7 bytes gives 0, while a 7-byte folder around an
    // empty item gives 7.
    struct GroupCase {
        const char* name;
        std::vector<ScannableItem> items;
        qint64 total;
    };
    const GroupCase groupCases[] = {
        {"nested", {cache, pip}, 500},
        {"twice at two sizes", {item("/h/x", 100), item("/h/x", 300)}, 300},
        {"twice, the larger first", {item("/h/x", 300), item("/h/x", 100), item("/h/x/y", 50)}, 300},
        {"siblings", {appImage, iso}, 200},
        {"none", {}, 0},
        {"empty items", {item("/h/x", 0), item("/h/y", 0)}, 0},
        {"an empty folder around a full item", {item("/h/x", 0), item("/h/x/y", 7)}, 0},
        {"an empty item beside a full one", {item("/h/x", 0), item("/h/y", 7)}, 7},
        {"a full folder around an empty item", {item("/h/x", 7), item("/h/x/y", 0)}, 7},
        {"inside a folder of its own group, with another group's folder between", {item("/h/a/b/c", 2), item("/h/a", 1)}, 1},
    };
    for (const auto& c : groupCases) {
        SCOPED_TRACE(c.name);
        const CleanupGroup made = group("g", caches, c.items);
        EXPECT_EQ(Presentation::groupTotal(made), c.total);
        EXPECT_EQ(Presentation::holdsBytes(made), c.total > 0);
        // Beside a group that lists a folder between them, the index sums the group alike.
        const std::vector<CleanupGroup> list = {made, group("other", caches, {item("/h/a/b", 100)})};
        const ListIndex index(list);
        // In the last case the other group's /h/a/b lies between /h/a and /h/a/b/c, yet group 0
        // still sums to 1.
        EXPECT_EQ(index.groupBytes(0), c.total > 0 ? c.total : 0);
    }
}

// A subtitle that counts the group's items follows the items it holds now; any other text stays.
TEST(Presentation, CountingSubtitlesFollowTheItemsLeft)
{
    GroupMetadata trash;
    trash.id = QStringLiteral("trash");
    GroupMetadata installers;
    installers.id = QStringLiteral("installers.forgotten");
    struct Case {
        const char* name;
        QString id;
        QString stored;
        std::size_t items;
        QString shown;
    };
    // When the stored text is the count text for the group, the shown text counts the items the
    // group holds now: four stored and two left shows the count for two. CoreSimulator and an
    // empty subtitle pass through unchanged.
    const Case cases[] = {
        {"four counted, two left", "trash", itemCountSubtitle(trash, 4), 2, itemCountSubtitle(trash, 2)},
        {"one left", "trash", itemCountSubtitle(trash, 4), 1, itemCountSubtitle(trash, 1)},
        {"installers count as installers", "installers.forgotten", itemCountSubtitle(installers, 3), 1,
         itemCountSubtitle(installers, 1)},
        {"not a count", "xcode.simulators.all", "CoreSimulator", 1, "CoreSimulator"},
        {"empty", "trash", "", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScannableItem> items;
        // Each item gets its own path /h/0, /h/1 and so on, so the expected count is the number of
        // items.
        for (std::size_t i = 0; i < c.items; ++i) items.push_back(item("/h/" + QString::number(i), 1));
        auto g = group(c.id, system, items);
        g.subtitle = c.stored;
        EXPECT_EQ(Presentation::groupSubtitle(g), c.shown);
    }
}

TEST(Presentation, SectionsAreKnownByIdWhetherRestoredOrFresh)
{
    // Two restored "system" groups and a fresh one: one section, one segment.
    const std::vector<CleanupGroup> groups = {
        group("logs.stale", restored(system), {item("/h/logs", 30)}),
        group("cache.npm", caches, {item("/h/npm", 50)}),
        group("trash", system, {item("/h/trash", 20)}),
        group("empty", development, {item("/h/zero", 0)}),
        group("apps.unused", restored(system), {item("/h/app", 5)}),
    };
    // The development group holds only a zero-byte item and makes no section, which leaves two.
    const auto sections = Presentation::sections(shared(groups));
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].section, restored(system));  // the first group of the id names it
    EXPECT_EQ(ids(sections[0].groups), (std::vector<QString>{"logs.stale", "trash", "apps.unused"}));
    EXPECT_EQ(sections[1].section, caches);

    // system sums 30 + 20 + 5 = 55 and comes first. Each segment's title comes from
    // LocalizedTitles by section id, not from the restored title. Its last figure is 0 because no
    // other section counts any of those bytes.
    const std::vector<StorageSegment> expected = {
        {"system", LocalizedTitles::sectionTitle("system"), 55, NamedColor::VessaAccentCyan, true, 55, 0},
        {"caches", LocalizedTitles::sectionTitle("caches"), 50, NamedColor::VessaAccentPurple, true, 50, 0},
    };
    EXPECT_EQ(Presentation::storageSegments(sections), expected);
    // Returns the section's first group in list order, and nothing for an id that has no section.
    EXPECT_EQ(Presentation::firstGroupIDInSection(sections, "system"), "logs.stale");
    EXPECT_EQ(Presentation::firstGroupIDInSection(sections, "development"), std::nullopt);
}

TEST(Presentation, SectionsWithEqualSortIndexesAreOrderedById)
{
    // zeta and alpha share sort index 1 and are ordered by id, while system still comes before
    // both.
    const std::vector<CleanupGroup> groups = {
        group("z", CleanupSection{"zeta", "Zeta", 1}, {item("/h/z", 1)}),
        group("a", CleanupSection{"alpha", "Alpha", 1}, {item("/h/a", 1)}),
        group("s", system, {item("/h/s", 1)}),
    };
    std::vector<QString> order;
    for (const auto& entry : Presentation::sections(shared(groups))) order.push_back(entry.section.id);
    EXPECT_EQ(order, (std::vector<QString>{"system", "alpha", "zeta"}));
}

TEST(Presentation, SectionsReadTheirGroupsInTheListAndKeepItAlive)
{
    // The caches section reads a and then b in list order, even with the system group between
    // them.
    auto list = shared({group("a", caches, {item("/h/a", 1)}), group("s", system, {item("/h/s", 2)}),
                        group("b", caches, {item("/h/b", 3)})});
    const CleanupGroup* first = &list->front();
    const auto sections = Presentation::sections(list);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(&sections[1].groups.front(), first);  // not a copy
    list.reset();                                   // the model moves on to another list
    EXPECT_EQ(ids(sections[1].groups), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(sections[1].groups[1].items.front().url, "/h/b");
    EXPECT_EQ(sections[0].bytes, 2);
}

TEST(Presentation, LargestGroupIsTheFirstOfTheGreatestTotal)
{
    struct Case {
        const char* name;
        std::vector<CleanupGroup> groups;
        std::optional<QString> largest;
    };
    // The largest group is the first with the greatest summed total. b (7) beats a (5) and ties c
    // (3 + 4 = 7), but b comes earlier. When every total is zero the first group wins, and an
    // empty list gives nothing.
    const Case cases[] = {
        {"no groups", {}, std::nullopt},
        {"all empty: the first", {group("a", caches, {}), group("b", caches, {item("/h/b", 0)})}, QString("a")},
        {"equal totals: the earlier",
         {group("a", caches, {item("/h/a", 5)}), group("b", caches, {item("/h/b", 7)}),
          group("c", caches, {item("/h/c", 3), item("/h/d", 4)})},
         QString("b")},
        {"summed items win",
         {group("a", caches, {item("/h/a", 5)}), group("b", caches, {item("/h/b", 3), item("/h/c", 3)})},
         QString("b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Presentation::largestGroupID(c.groups), c.largest);
    }
}

// The rows of one group never read alike for two paths: the Linux cache places get location
// labels, and a name still shared is followed by the shortest end of each path that differs.
TEST(Presentation, ItemsOfOneGroupNeverShareANameWhenTheirPathsDiffer)
{
    const Rows rows;
    // XDG_CACHE_HOME moves the cache place to /home/u/.xcache. The second JetBrains case expects a
    // label built from that moved place.
    const Locations locations(HomePlaces::at("/home/u"), {{"XDG_CACHE_HOME", "/home/u/.xcache"}});
    const DisplayName::LabelPlaces places = DisplayName::labelPlaces(locations);
    const Presentation::Inputs inputs{rows.entries, rows.analyzing, rows.discovered, &places};
    const QString ides = LocalizedTitles::probeTitle("cache.jetbrains");
    const QString go = LocalizedTitles::probeTitle("cache.go");
    const QString dot = QStringLiteral(" \u00B7 ");
    // Installers are files, so each one is marked as not a directory before naming.
    auto installer = [](const QString& path) {
        ScannableItem made = item(path, 1);
        made.isDirectory = false;
        return made;
    };

    struct Case {
        const char* what;
        CleanupGroup group;
        std::vector<QString> names;
    };
    // Names that would clash get " · " and a location. Under a label place that is the place's
    // path plus the last path component, as in ~/.cache/IntelliJIdea2024.1; otherwise it is the
    // home-relative path. Tool-1.2 and Tool-1.3 both show Tool, so all three Tool installers get
    // paths, while Other and Go's module cache beside the build cache stay bare.
    const Case cases[] = {
        {"IDEs in the cache folder",
         group("cache.jetbrains", caches,
               {item("/home/u/.cache/JetBrains/IntelliJIdea2024.1", 46),
                item("/home/u/.cache/JetBrains/PyCharm2024.1", 9)}),
         {ides + dot + "~/.cache/IntelliJIdea2024.1", ides + dot + "~/.cache/PyCharm2024.1"}},
        {"IDEs in the moved cache folder and the data folder",
         group("cache.jetbrains", caches,
               {item("/home/u/.xcache/JetBrains/IntelliJIdea2024.1", 46), item("/home/u/.local/share/JetBrains/x", 9)}),
         {ides + dot + "~/.xcache/IntelliJIdea2024.1", ides + dot + "~/.local/share/x"}},
        {"Go's build cache and module cache",
         group("cache.go", caches, {item("/home/u/.cache/go-build", 5), item("/home/u/go/pkg/mod", 3)}),
         {go + dot + "~/.cache/go-build", go}},
        {"two module caches no label tells apart",
         group("cache.go", caches, {item("/home/u/go/pkg/mod", 5), item("/home/u/work/go/pkg/mod", 3)}),
         {go + dot + "~/go/pkg/mod", go + dot + "~/work/go/pkg/mod"}},
        {"installers of one name in two folders",
         group("installers.forgotten", CleanupSection::installers(),
               {installer("/home/u/Downloads/Tool-1.2.dmg"), installer("/home/u/Desktop/Tool-1.2.dmg"),
                installer("/home/u/Downloads/Tool-1.3.dmg"), installer("/home/u/Downloads/Other.dmg")}),
         {"Tool" + dot + "~/Downloads/Tool-1.2.dmg", "Tool" + dot + "~/Desktop/Tool-1.2.dmg",
          "Tool" + dot + "~/Downloads/Tool-1.3.dmg", "Other"}},
        {"one path listed twice keeps its name",
         group("cache.go", caches, {item("/home/u/go/pkg/mod", 5), item("/home/u/go/pkg/mod", 5)}),
         {go, go}},
    };
    // The same path listed twice keeps the plain name twice, since no location could tell the two
    // entries apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Presentation::itemDisplayNames(c.group, inputs), c.names);
    }
}

TEST(Presentation, ConsultantCategoryFindsItsFirstGroupWithBytes)
{
    const std::vector<CleanupGroup> groups = {
        group("trash", system, {item("/h/t", 0)}),
        group("cache.npm", caches, {item("/h/n", 0)}),
        group("logs.stale", system, {item("/h/l", 9)}),
    };
    // Takes a section id and skips that section's groups that hold no bytes. trash is empty, so
    // logs.stale is found; every caches group is empty, so caches gives nothing.
    EXPECT_EQ(Presentation::groupIDForConsultantCategory(groups, "system"), "logs.stale");
    EXPECT_EQ(Presentation::groupIDForConsultantCategory(groups, "caches"), std::nullopt);  // all empty
    EXPECT_EQ(Presentation::groupIDForConsultantCategory(groups, "no-such-category"), std::nullopt);
}

TEST(Presentation, ItemAndGroupNamesFollowTheGroupKind)
{
    const Rows rows;
    const auto npmItem = item("/h/.npm/_cacache", 4);
    const auto otherCache = item("/h/.cache/other", 4);
    const auto npmPair = group("cache.npm", caches, {npmItem, otherCache});
    const auto npmAlone = group("cache.npm", caches, {npmItem});
    const QString npmTitle = LocalizedTitles::probeTitle("cache.npm");

    auto derivedItem = item("/h/Library/Developer/Xcode/DerivedData/MyApp-abc", 1);
    derivedItem.displayLabel = QStringLiteral("MyApp build");
    const auto derived = group("xcode.derivedData", development, {derivedItem});
    auto unknown = group("discover.misc", caches, {item("/h/a", 1), item("/h/b", 1)});
    unknown.title = QStringLiteral("Own title");

    // In the npm pair the item under ~/.npm gets a label and the other does not, which already
    // tells them apart. On its own, the npm item keeps the bare probe title.
    EXPECT_EQ(Presentation::itemDisplayName(npmItem, npmPair, rows.inputs()), npmTitle + " \u00B7 ~/.npm");
    EXPECT_EQ(Presentation::itemDisplayName(otherCache, npmPair, rows.inputs()), npmTitle);
    EXPECT_EQ(Presentation::itemDisplayName(npmItem, npmAlone, rows.inputs()), npmTitle);

    struct Case {
        CleanupGroup group;
        QString title;
    };
    // A lone derivedData item's displayLabel names its group, and known probe ids use their
    // localized probe title. The discover group keeps its own title, and an empty derivedData
    // group falls back to the probe title.
    const Case cases[] = {
        {derived, "MyApp build"},
        {group("trash", system, {item("/h/.Trash", 1)}), LocalizedTitles::probeTitle("trash")},
        {group("docker.images", development, {item("/h/docker/img", 1)}), LocalizedTitles::probeTitle("docker.images")},
        {npmAlone, npmTitle},
        {unknown, "Own title"},
        {group("xcode.derivedData", development, {}), LocalizedTitles::probeTitle("xcode.derivedData")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group.id.toStdString());
        EXPECT_EQ(Presentation::groupDisplayTitle(c.group, rows.inputs()), c.title);
    }
}

TEST(Presentation, ItemEnrichmentTakesTheStoreEntryElseTheGroupBaseline)
{
    Rows rows;
    const auto plain = item("/h/plain", 1);
    const auto refined = item("/h/refined", 1);
    rows.entries[refined.enrichmentKey] = enrichment(Safety::risco, "Refined name", EnrichmentSource::model, "why");
    rows.analyzing.insert(plain.enrichmentKey);
    rows.discovered.insert(refined.id);
    const auto safeGroup = group("discover.misc", caches, {plain, refined}, Safety::seguro, "group reason");

    // Without a store entry the item takes the group's baseline safety and reason, uses the last
    // path component as its name and shows as analyzing. With no group at all it falls back to
    // revisar with an empty reason.
    EXPECT_EQ(Presentation::resolvedEnrichmentForItem(plain, &safeGroup, rows.inputs()),
              (ResolvedEnrichment{"plain", Safety::seguro, "group reason", false, true, false}));
    EXPECT_EQ(Presentation::resolvedEnrichmentForItem(plain, nullptr, rows.inputs()),
              (ResolvedEnrichment{"plain", Safety::revisar, "", false, true, false}));
    // A store entry from the model wins over the group: its name, safety and reason are used and
    // marked as AI refined. The last flag follows the item's membership in the discovered set.
    EXPECT_EQ(Presentation::resolvedEnrichmentForItem(refined, &safeGroup, rows.inputs()),
              (ResolvedEnrichment{"Refined name", Safety::risco, "why", true, false, true}));
}

TEST(Presentation, GroupSafetyIsRaisedByItemsAndNeverLowered)
{
    Rows rows;
    const auto safe = item("/h/s", 1), riskOne = item("/h/r1", 1), riskTwo = item("/h/r2", 1);
    rows.entries[safe.enrichmentKey] = enrichment(Safety::seguro, "S", EnrichmentSource::heuristic, "safe reason");
    rows.entries[riskOne.enrichmentKey] = enrichment(Safety::risco, "R1", EnrichmentSource::model, "first risk");
    rows.entries[riskTwo.enrichmentKey] = enrichment(Safety::risco, "R2", EnrichmentSource::heuristic, "second risk");
    rows.analyzing.insert(safe.enrichmentKey);

    struct Case {
        const char* name;
        CleanupGroup group;
        Safety safety;
        QString reason;
        bool refined;
        bool analyzing;
    };
    // The group's safety rises to the first item riskier than its baseline and takes that item's
    // reason and refined flag. Items at or below the baseline change nothing. isAnalyzing is true
    // whenever any item key is being analyzed.
    const Case cases[] = {
        {"raised to the first risk", group("g", caches, {safe, riskOne, riskTwo}, Safety::revisar, "base"),
         Safety::risco, "first risk", true, true},
        {"never lowered", group("g", caches, {safe}, Safety::risco, "base"), Safety::risco, "base", false, true},
        {"a tie keeps the baseline", group("g", caches, {riskTwo}, Safety::risco, "base"), Safety::risco, "base", false,
         false},
        {"no items", group("g", caches, {}, Safety::revisar, "base"), Safety::revisar, "base", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ResolvedEnrichment resolved = Presentation::resolvedEnrichmentForGroup(c.group, rows.inputs());
        EXPECT_EQ(resolved.safety, c.safety);
        EXPECT_EQ(resolved.reason, c.reason);
        EXPECT_EQ(resolved.isAIRefined, c.refined);
        EXPECT_EQ(resolved.isAnalyzing, c.analyzing);
        // Whatever the safety outcome, the friendly name is the group's display title.
        EXPECT_EQ(resolved.friendlyName, Presentation::groupDisplayTitle(c.group, rows.inputs()));
    }
}

TEST(Presentation, ModelIsRefiningWhileAnyPassOrAnalysisRuns)
{
    // True when either flag is set or any key is being analyzed, and false only when both flags
    // are false and the set is empty.
    const std::set<EnrichmentKey> none, some = {EnrichmentKey{"url:/h/a"}};
    EXPECT_FALSE(Presentation::isAIRefining(false, false, none));
    EXPECT_TRUE(Presentation::isAIRefining(false, true, none));
    EXPECT_TRUE(Presentation::isAIRefining(true, false, none));
    EXPECT_TRUE(Presentation::isAIRefining(false, false, some));
}

}  // namespace
}  // namespace vessa::test
