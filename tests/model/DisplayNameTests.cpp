/*
 * Pins down how DisplayName turns paths and raw names into what the user reads: version-like
 * words, humanized and cleaned names, reverse-DNS and opaque-identifier checks, artifact folders
 * named after their project, titles chosen among a stored label, an enriched name and the cleaned
 * name, and short labels for cache locations. Most tests are tables of Case rows whose lambdas run
 * inside a SCOPED_TRACE, so a failure names the call it came from. Results that depend on the
 * string catalog are read from Localization, and the one test that installs an empty catalog
 * clears it again right after the call.
 */
#include "model/DisplayName.h"
#include "model/Localization.h"
#include "model/SharedText.h"
#include "platform/Locations.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace vessa;

// Readable failures: QString printed as text.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Booleans become text so that boolean and string checks can share one Case table with a QString
// expected value.
QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An absent label is shown as "<absent>", which keeps optional results comparable in the same
// string tables.
QString orAbsent(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("<absent>"));
}

// Builds a directory item whose id and url are the path, whose name is the last path component and
// whose enrichment key is the path prefixed with "url:". Tests that need a file set isDirectory
// afterwards.
ScannableItem itemAt(const QString& path, std::optional<QString> displayLabel = std::nullopt)
{
    ScannableItem item;
    item.id = path;
    item.url = path;
    item.name = path.section(QLatin1Char('/'), -1);
    item.isDirectory = true;
    item.enrichmentKey = {QStringLiteral("url:") + path};
    item.displayLabel = std::move(displayLabel);
    return item;
}

QString repeated(const char* unit, int count)
{
    return QString::fromUtf8(unit).repeated(count);
}

constexpr auto folder = DisplayName::NameKind::folder;
constexpr auto file = DisplayName::NameKind::file;

const QString uuid = QStringLiteral("8F14E45F-CEEA-467F-A8B5-0B2E1C3D4A5F");

// actual is held in a std::function so each call runs under its own SCOPED_TRACE, not while the
// table is being built.
struct Case {
    const char* call;
    std::function<QString()> actual;
    QString expected;
};

}  // namespace

// The worked values every caller relies on.
TEST(DisplayName, WorkedValues)
{
    // Read from the live catalog, not written out, so the expectation follows whichever language
    // is current; the check after the table makes sure it is not just the key echoed back.
    const QString unidentified = Localization::text(QStringLiteral("display.unidentifiedProject"));
    // Some rows read as rules. A single leading v or V may prefix a version, but "vv1" and a bare
    // "v" do not count. For humanizing, hyphens and underscores split words, and from the first
    // version-like word after the first word everything is dropped: "App-Name_2.0_final" gives
    // "App Name", while "15.2-beta" keeps its leading version. Reverse-DNS needs at least three
    // non-empty dot-separated parts with no spaces, so "backup.tar.gz" qualifies. A lone extension
    // such as ".dmg" cleans to an empty name.
    const Case cases[] = {
        {"isVersionLike 1.2.3", [] { return yesNo(DisplayName::isVersionLike(u"1.2.3")); }, "true"},
        {"isVersionLike V2.0", [] { return yesNo(DisplayName::isVersionLike(u"V2.0")); }, "true"},
        {"isVersionLike 2024", [] { return yesNo(DisplayName::isVersionLike(u"2024")); }, "true"},
        {"isVersionLike 1.", [] { return yesNo(DisplayName::isVersionLike(u"1.")); }, "true"},
        {"isVersionLike 1.2a", [] { return yesNo(DisplayName::isVersionLike(u"1.2a")); }, "false"},
        {"isVersionLike 1-2", [] { return yesNo(DisplayName::isVersionLike(u"1-2")); }, "false"},
        {"isVersionLike v", [] { return yesNo(DisplayName::isVersionLike(u"v")); }, "false"},
        {"isVersionLike vv1", [] { return yesNo(DisplayName::isVersionLike(u"vv1")); }, "false"},

        {"humanizedName Xcode_15.2", [] { return DisplayName::humanizedName("Xcode_15.2"); }, "Xcode"},
        {"humanizedName App-Name_2.0_final", [] { return DisplayName::humanizedName("App-Name_2.0_final"); },
         "App Name"},
        {"humanizedName 15.2-beta", [] { return DisplayName::humanizedName("15.2-beta"); }, "15.2"},
        {"humanizedName V2.0", [] { return DisplayName::humanizedName("V2.0"); }, "V2.0"},
        {"humanizedName empty", [] { return DisplayName::humanizedName(""); }, ""},
        {"humanizedName ___", [] { return DisplayName::humanizedName("___"); }, ""},

        {"isReverseDNS com.apple.Safari", [] { return yesNo(DisplayName::isReverseDNS("com.apple.Safari")); }, "true"},
        {"isReverseDNS backup.tar.gz", [] { return yesNo(DisplayName::isReverseDNS("backup.tar.gz")); }, "true"},
        {"isReverseDNS com..apple", [] { return yesNo(DisplayName::isReverseDNS("com..apple")); }, "false"},
        {"isReverseDNS com.apple", [] { return yesNo(DisplayName::isReverseDNS("com.apple")); }, "false"},
        {"isReverseDNS com.apple. x", [] { return yesNo(DisplayName::isReverseDNS("com.apple. x")); }, "false"},
        {"isReverseDNS .com.apple", [] { return yesNo(DisplayName::isReverseDNS(".com.apple")); }, "false"},
        {"isReverseDNS com.apple.", [] { return yesNo(DisplayName::isReverseDNS("com.apple.")); }, "false"},
        // A dot that a combining mark joins is no separator.
        {"isReverseDNS com.\u0301apple.x",
         [] { return yesNo(DisplayName::isReverseDNS(QStringLiteral("com.\u0301apple.x"))); }, "false"},

        {"cleanedName three spaces", [] { return DisplayName::cleanedName("   ", folder); }, "   "},
        {"cleanedName Docker.DMG", [] { return DisplayName::cleanedName("Docker.DMG", folder); }, "Docker"},
        {"cleanedName Firefox 120.0.dmg", [] { return DisplayName::cleanedName("Firefox 120.0.dmg", folder); },
         "Firefox"},
        {"cleanedName .dmg", [] { return DisplayName::cleanedName(".dmg", folder); }, ""},
        {"cleanedName dmg", [] { return DisplayName::cleanedName("dmg", folder); }, "dmg"},
        {"cleanedName Café.dmg", [] { return DisplayName::cleanedName(QStringLiteral("Caf\u00E9.dmg"), folder); },
         QStringLiteral("Caf\u00E9")},
        {"cleanedName spaced Chrome", [] { return DisplayName::cleanedName(" com.google.Chrome ", folder); }, "Chrome"},
        {"cleanedName com.apple.dt.Xcode", [] { return DisplayName::cleanedName("com.apple.dt.Xcode", folder); },
         "Xcode"},

        {"looksLikeOpaqueIdentifier UUID", [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier(uuid)); }, "true"},
        {"looksLikeOpaqueIdentifier 23 hex",
         [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier(repeated("a", 23))); }, "false"},
        {"looksLikeOpaqueIdentifier 24 hex",
         [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier(repeated("a", 24))); }, "true"},
        {"looksLikeOpaqueIdentifier build@ 20 hex",
         [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier("build@" + repeated("7", 20))); }, "true"},
        {"looksLikeOpaqueIdentifier my-project",
         [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier("my-project")); }, "false"},

        {"artifactAwareName node_modules under shop",
         [] { return DisplayName::artifactAwareName("node_modules", "/Users/tavik/src/shop", folder); },
         "node_modules \u2014 shop"},
        {"artifactAwareName node_modules under a UUID",
         [] { return DisplayName::artifactAwareName("node_modules", "/Users/tavik/src/" + uuid, folder); },
         "node_modules \u2014 " + unidentified},
        {"artifactAwareName build under build",
         [] { return DisplayName::artifactAwareName("build", "/Users/tavik/src/build", folder); }, "build"},

        {"displayTitle node_modules, React dependencies",
         [] { return DisplayName::displayTitle(itemAt("/Users/tavik/src/shop/node_modules"), "React dependencies"); },
         "node_modules \u2014 shop"},
        {"displayTitle node_modules, Dependencies of Shop",
         [] { return DisplayName::displayTitle(itemAt("/Users/tavik/src/shop/node_modules"), "Dependencies of Shop"); },
         "Dependencies of Shop"},
        {"displayTitle empty displayLabel",
         [] { return DisplayName::displayTitle(itemAt("/Users/tavik/Downloads/Docker.dmg", ""), std::nullopt); },
         "Docker"},

        {"cacheLocationLabel Library/Caches",
         [] { return orAbsent(DisplayName::cacheLocationLabel("/Users/tavik/Library/Caches/pnpm/x")); },
         "Library/Caches/x"},
        {"cacheLocationLabel Library/pnpm",
         [] { return orAbsent(DisplayName::cacheLocationLabel("/Users/tavik/Library/pnpm/store")); }, "Library/pnpm"},
        {"cacheLocationLabel .npm",
         [] { return orAbsent(DisplayName::cacheLocationLabel("/Users/tavik/.npm/_cacache")); }, "~/.npm"},
        {"cacheLocationLabel /tmp/other", [] { return orAbsent(DisplayName::cacheLocationLabel("/tmp/other")); },
         "<absent>"},
    };
    // Guards the UUID row. If the entry were missing, text would return the key, the expected
    // value would be built from that same key, and the row would pass unnoticed.
    EXPECT_NE(unidentified, QStringLiteral("display.unidentifiedProject")) << "the catalog lacks the key";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.actual(), c.expected);
    }
}

// Characters are grapheme clusters, numbers are any Unicode numeric character, hexadecimal
// includes the full-width forms, trimming keeps line breaks and upper-casing is full.
TEST(DisplayName, FollowsUnicodeRules)
{
    // The opaque-identifier rows come in pairs on either side of a threshold, so changing a limit
    // in looksLikeOpaqueIdentifier should flip one row of a pair. The disk-image rows show that
    // humanizing is applied to a ".dmg" name, while "My_App-2.zip" is kept whole.
    const Case cases[] = {
        {"Arabic-Indic digits are numbers", [] { return yesNo(DisplayName::isVersionLike(u"\u0661\u0662.\u0663")); },
         "true"},
        {"one half is a number", [] { return yesNo(DisplayName::isVersionLike(u"\u00BD")); }, "true"},
        {"a Han numeral is a number", [] { return yesNo(DisplayName::isVersionLike(u"v\u4E94")); }, "true"},
        {"a combining mark stays with its digit", [] { return yesNo(DisplayName::isVersionLike(u"1\u0301.2")); },
         "true"},
        {"empty word", [] { return yesNo(DisplayName::isVersionLike(u"")); }, "false"},
        {"non-ASCII version stops humanizing", [] { return DisplayName::humanizedName("Tool_\u0661.\u0662_x"); },
         "Tool"},

        {"24 full-width hex digits",
         [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier(repeated("\uFF21", 12) + repeated("\uFF11", 12))); },
         "true"},
        {"23 hex digits and a combining mark are 23 characters",
         [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier(repeated("a", 23) + "\u0301")); }, "false"},
        {"21 of 24 characters hex",
         [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier(repeated("1", 21) + "zzz")); }, "true"},
        {"20 of 24 characters hex",
         [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier(repeated("1", 20) + "zzzz")); }, "false"},
        {"letters of ordinary words count as hex: build@ and 18 digits",
         [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier("build@" + repeated("7", 18))); }, "true"},
        {"build@ and 17 digits is 19 hex characters",
         [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier("build@" + repeated("7", 17))); }, "false"},
        {"lower-case UUID", [] { return yesNo(DisplayName::looksLikeOpaqueIdentifier(uuid.toLower())); }, "true"},

        {"tab and no-break space are trimmed",
         [] { return DisplayName::cleanedName("\tcom.google.Chrome\u00A0", folder); }, "Chrome"},
        {"line feed is kept", [] { return DisplayName::cleanedName("com.apple.Safari\n", folder); }, "Safari\n"},
        {"a lone line feed is not white space here", [] { return DisplayName::cleanedName("\n", folder); }, "\n"},
        {"sharp s upper-cases to SS", [] { return DisplayName::cleanedName("org.example.\u00DFeta", folder); },
         "SSeta"},
        {"disk image keeps words before the version", [] { return DisplayName::cleanedName("My_App-2.1.dmg", folder); },
         "My App"},
        {"other names are not humanized", [] { return DisplayName::cleanedName("My_App-2.zip", folder); },
         "My_App-2.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.actual(), c.expected);
    }
}

// Dots in a folder name separate the parts of a bundle or cache identifier; in a file name they
// separate extensions and versions, so a file keeps the name the user gave it.
TEST(DisplayName, ShortensIdentifiersOfFoldersOnly)
{
    struct KindCase {
        const char* name;
        DisplayName::NameKind kind;
        const char* cleaned;
    };
    // Each row is checked three ways: through cleanedName, through displayTitle with no enriched
    // name, and through artifactAwareName under an ordinary parent, since all three should agree
    // for names that are not artifact folders. For a folder only the last dot-separated part
    // survives, capitalized, which is why "backup.tar.gz" as a folder shows as "Gz". A file keeps
    // its name apart from trimming, and a disk image still loses its extension and version.
    const KindCase cases[] = {
        {"backup.tar.gz", file, "backup.tar.gz"},
        {"old-project.tar.gz", file, "old-project.tar.gz"},
        {"debian-12.4.0-amd64-netinst.iso", file, "debian-12.4.0-amd64-netinst.iso"},
        {"Obsidian-1.4.16.AppImage", file, "Obsidian-1.4.16.AppImage"},
        {" com.google.Chrome ", file, "com.google.Chrome"},
        {"Firefox 120.0.dmg", file, "Firefox"},
        {"My_App-2.1.dmg", file, "My App"},
        {"com.google.Chrome", folder, "Chrome"},
        {"com.apple.dt.Xcode", folder, "Xcode"},
        {"backup.tar.gz", folder, "Gz"},
        {"Docker.DMG", folder, "Docker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayName::cleanedName(QString::fromUtf8(c.name), c.kind), QString::fromUtf8(c.cleaned));
        ScannableItem item = itemAt(QStringLiteral("/home/u/Downloads/") + QString::fromUtf8(c.name));
        // itemAt always makes a directory, so the kind is set from the row before displayTitle
        // reads it.
        item.isDirectory = c.kind == folder;
        // The row's name, the group's title and the enrichment's seed all start from here.
        EXPECT_EQ(DisplayName::displayTitle(item, std::nullopt), QString::fromUtf8(c.cleaned));
        EXPECT_EQ(DisplayName::artifactAwareName(item.name, "/home/u/Downloads", c.kind), QString::fromUtf8(c.cleaned));
    }
}

TEST(DisplayName, ArtifactFoldersAreNamedAfterTheirProject)
{
    // An artifact folder name is matched case-sensitively and needs a non-empty parent name to
    // attach to, and a stored displayLabel beats any enriched name. For an artifact folder, an
    // enriched name is used only if it contains the project name under full case folding (so
    // "STRASSE" matches a parent spelled with sharp s) or already has an em dash or " / "
    // separator. Otherwise the artifact-aware name is shown, and an empty enriched name counts as
    // none.
    const Case cases[] = {
        {"membership is case-sensitive", [] { return DisplayName::artifactAwareName("pods", "/src/shop", folder); },
         "pods"},
        {"Pods is a member", [] { return DisplayName::artifactAwareName("Pods", "/src/shop", folder); },
         "Pods \u2014 shop"},
        {"other names are cleaned", [] { return DisplayName::artifactAwareName("Docker.dmg", "/src/shop", folder); },
         "Docker"},
        {"no parent name", [] { return DisplayName::artifactAwareName("node_modules", "/", folder); }, "node_modules"},
        {"label wins", [] { return DisplayName::displayTitle(itemAt("/src/shop/node_modules", "Mine"), "Other"); },
         "Mine"},
        {"project named case-insensitively",
         [] { return DisplayName::displayTitle(itemAt("/src/shop/node_modules"), "SHOP packages"); }, "SHOP packages"},
        {"project named with full case folding",
         [] { return DisplayName::displayTitle(itemAt("/src/Stra\u00DFe/dist"), "STRASSE output"); }, "STRASSE output"},
        {"em dash separator", [] { return DisplayName::displayTitle(itemAt("/src/shop/target"), "a \u2014 b"); },
         "a \u2014 b"},
        {"slash separator", [] { return DisplayName::displayTitle(itemAt("/src/shop/target"), "a / b"); }, "a / b"},
        {"empty enriched name", [] { return DisplayName::displayTitle(itemAt("/src/shop/target"), ""); },
         "target \u2014 shop"},
        {"nothing contains an empty parent name",
         [] { return DisplayName::displayTitle(itemAt("/node_modules"), "Dependencies"); }, "node_modules"},
        {"other items take the enriched name",
         [] { return DisplayName::displayTitle(itemAt("/Library/Caches/com.x.y"), "X cache"); }, "X cache"},
        {"other items without one are cleaned",
         [] { return DisplayName::displayTitle(itemAt("/Library/Caches/com.x.yard"), std::nullopt); }, "Yard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.actual(), c.expected);
    }
}

TEST(DisplayName, AnArtifactNameCutFromALargeBlockCostsItsOwnCharactersOnly)
{
    // Restored names are slices of one block of characters shared by their whole group.
    QString other(1 << 20, QLatin1Char('x'));
    // packTogether makes other and name slices of one shared block of over a million characters.
    // The capacity bound shows the artifact-aware name does not hold on to that block.
    QString name = QStringLiteral("node_modules");
    SharedText::packTogether({&other, &name});
    const QString shown = DisplayName::artifactAwareName(name, QStringLiteral("/src/shop"), folder);
    EXPECT_EQ(shown, QStringLiteral("node_modules \u2014 shop"));
    EXPECT_LT(shown.capacity(), 1024);
}

TEST(DisplayName, CacheLabelsFollowTheFirstMatchingFragment)
{
    // A path holding several known fragments gets the label of the first one in the list, so the
    // order in cacheLocationLabel matters. Matching is case-sensitive, and a fragment with a
    // trailing slash does not match the folder itself.
    const std::pair<QString, QString> cases[] = {
        {"/home/u/.local/share/pnpm/.pnpm-store/v3", "~/.pnpm-store"},
        {"/home/u/Library/pnpm/.pnpm-store", "Library/pnpm"},
        {"/home/u/.cargo/registry", "~/.cargo/registry"},
        {"/home/u/.gradle/caches", "~/.gradle/caches"},
        {"/home/u/.npm", "<absent>"},  // the folder itself holds no "/.npm/"
        {"/home/u/library/caches/x", "<absent>"},
    };
    for (const auto& [path, label] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(orAbsent(DisplayName::cacheLocationLabel(path)), label);
    }
}

// The Linux cache and data places are labelled as the Mac's caches folder is: the folder as
// seen from home, then the item's last component.
TEST(DisplayName, LinuxCacheAndDataPlacesGetLocationLabels)
{
    // Locations takes the XDG variables from the given map, so the moved cache and data homes are
    // used; labelPlaces reports the home it resolved.
    const Locations locations(HomePlaces::at("/home/u"),
                              {{"XDG_CACHE_HOME", "/home/u/.xcache"}, {"XDG_DATA_HOME", "/home/u/.local/share/moved"}});
    const DisplayName::LabelPlaces places = DisplayName::labelPlaces(locations);
    EXPECT_EQ(places.home, "/home/u");
    // A label is the place as seen from home plus the item's last component, whatever lies
    // between. A place must end at a component boundary, so ".cachet" does not match. The place
    // itself is not one of its entries, and paths outside the home get no label.
    const std::pair<QString, QString> cases[] = {
        {"/home/u/.cache/JetBrains/IntelliJIdea2024.1", "~/.cache/IntelliJIdea2024.1"},
        {"/home/u/.xcache/pip", "~/.xcache/pip"},
        {"/home/u/.local/share/moved/pnpm/store", "~/.local/share/moved/store"},
        {"/home/u/.local/share/uv/cache", "~/.local/share/cache"},
        {"/home/u/Library/Caches/pip", "Library/Caches/pip"},  // the Mac's places come first
        {"/home/u/.cache/.npm/_cacache", "~/.npm"},
        {"/home/u/.cache", "<absent>"},  // the folder itself is not one of its entries
        {"/home/u/.cachet/x", "<absent>"},
        {"/home/u/go/pkg/mod", "<absent>"},
        {"/srv/u/.cache/x", "<absent>"},
    };
    for (const auto& [path, label] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(orAbsent(DisplayName::cacheLocationLabel(path, places)), label);
    }
    // Without the places only the Mac's are labelled.
    EXPECT_EQ(orAbsent(DisplayName::cacheLocationLabel("/home/u/.cache/JetBrains/IntelliJIdea2024.1")), "<absent>");
}

TEST(DisplayName, PathEndsCountComponentsAndStartAtHome)
{
    struct Case {
        const char* path;
        qsizetype count;
        const char* home;
        const char* end;
    };
    // pathEnd keeps the last count components, and when they reach the folder right below home,
    // the home is written as "~". So three components of ".../u/go/pkg/mod" give "~/go/pkg/mod",
    // and larger counts give the same. With an empty home there is no tilde, and a count past the
    // root yields the full path with its leading slash. Home must match whole components, so
    // "/home/uv" is not under "/home/u".
    const Case cases[] = {
        {"/home/u/go/pkg/mod", 1, "/home/u", "mod"},
        {"/home/u/go/pkg/mod", 2, "/home/u", "pkg/mod"},
        {"/home/u/go/pkg/mod", 3, "/home/u", "~/go/pkg/mod"},
        {"/home/u/go/pkg/mod", 9, "/home/u", "~/go/pkg/mod"},
        {"/home/u/go/pkg/mod", 4, "", "u/go/pkg/mod"},
        {"/home/u/go/pkg/mod", 9, "", "/home/u/go/pkg/mod"},
        {"/home/uv/go", 2, "/home/u", "uv/go"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::to_string(c.count));
        EXPECT_EQ(DisplayName::pathEnd(c.path, c.count, c.home), c.end);
    }
}

TEST(DisplayName, MissingCatalogEntryShowsTheKey)
{
    // The override is process-wide, so it is cleared right after the one call that needs it and
    // before the assertion, leaving the real catalog for later tests.
    Localization::setCatalogOverride(std::map<QString, QString>{});
    const QString name = DisplayName::artifactAwareName("node_modules", "/src/" + uuid, folder);
    Localization::setCatalogOverride(std::nullopt);
    EXPECT_EQ(name, "node_modules \u2014 display.unidentifiedProject");
}
