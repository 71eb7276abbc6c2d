/*
 * Keeps the two string catalogs, the code that looks texts up and the format filler in step.
 * Catalog tests read the shipped en and pt-BR files and install each through
 * Localization::setCatalogOverride, so every lookup in LocalizedStrings and LocalizedTitles
 * resolves against it; EmptyCatalog installs an empty one so lookups show their fallbacks. Other
 * tests drive the language choice through LANGUAGE, LC_ALL, LC_MESSAGES and LANG with
 * test::ScopedEnvironment. Each test that installs an override sets it back to std::nullopt so the
 * real catalog returns.
 */
#include "model/Environment.h"
#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "model/LocalizedTitles.h"

#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>

using namespace vessa;

namespace {

// Placeholders of a text in the order they appear, with positional ones normalised.
QStringList placeholders(const QString& text)
{
    // Matches %@, %d, %ld and %lld, each optionally with an "N$" position. The position is part of
    // the match, so "%1$@" and "%@" differ. Sorting makes the list independent of order, since a
    // translation may move its arguments: "%2$@ before %1$lld" gives "%1$lld" then "%2$@".
    static const QRegularExpression pattern(QStringLiteral("%(\\d+\\$)?(@|lld|ld|d)"));
    QStringList found;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) found << it.next().captured(0);
    found.sort();
    return found;
}

// With an empty catalog every key resolves to its fallback.
class EmptyCatalog : public ::testing::Test {
protected:
    // The override replaces the catalog for the whole process, so TearDown has to clear it for the
    // tests that follow.
    void SetUp() override { Localization::setCatalogOverride(std::map<QString, QString>{}); }
    void TearDown() override { Localization::setCatalogOverride(std::nullopt); }
};

}  // namespace

TEST(StringCatalogs, BothLanguagesHoldTheSameKeysAndPlaceholders)
{
    // Both directions are checked: every English key needs a Portuguese entry with the same
    // placeholders, and every Portuguese key needs an English one. Blank texts fail too.
    const QString dir = Localization::resourcesDirectory() + "/strings/";
    const auto en = Localization::readCatalog(dir + "en.json");
    const auto pt = Localization::readCatalog(dir + "pt-BR.json");
    ASSERT_TRUE(en.has_value()) << dir.toStdString();
    ASSERT_TRUE(pt.has_value());
    for (const auto& [key, text] : *en) {
        SCOPED_TRACE(key.toStdString());
        const auto other = pt->find(key);
        ASSERT_NE(other, pt->end()) << "missing in pt-BR";
        EXPECT_EQ(placeholders(text), placeholders(other->second));
        EXPECT_FALSE(text.trimmed().isEmpty());
        EXPECT_FALSE(other->second.trimmed().isEmpty());
    }
    for (const auto& [key, text] : *pt) {
        EXPECT_TRUE(en->count(key)) << "missing in en: " << key.toStdString();
    }
}

TEST(StringCatalogs, KeysWithPlaceholdersCarryThemInTheirTexts)
{
    const auto en = Localization::readCatalog(Localization::resourcesDirectory() + "/strings/en.json");
    ASSERT_TRUE(en.has_value());
    for (const auto& [key, text] : *en) {
        // A key like "home.availableAmount %@" names its own placeholders, and its English text
        // must hold the same ones, counted with repeats.
        const QStringList inKey = placeholders(key);
        if (inKey.isEmpty()) continue;
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(placeholders(text), inKey);
    }
}

// Every key the views look up by name: a missing one would put the bare key on screen.
const char* const viewKeys[] = {
    "a11y.localDetails", "a11y.notSelected", "a11y.partiallySelected", "a11y.selected", "a11y.revealInFinder",
    "safety.seguro", "safety.revisar", "safety.risco", "safety.analyzing", "chip.localDetails", "chip.aiReviewing",
    "section.selectAll", "section.deselectAll", "action.cancel", "action.permanentWarning", "action.waitingAI",
    "delete.confirm.action", "banner.scanPreparing", "banner.deleteFailed", "banner.scanPartial",
    "empty.awaitingScan.title", "empty.awaitingScan.body", "empty.noResults.title", "empty.noResults.body",
    "cleanup.scan", "cleanup.search.placeholder", "sidebar.home", "sidebar.cleanup", "home.title",
    "home.availableAmount %@", "home.volumeSummary %@ %@", "home.used", "home.free", "home.quickActionsTitle",
    "home.shortcut.reviewCleanup", "home.shortcut.reviewCleanup.subtitle %@",
    "home.shortcut.reviewCleanup.subtitleEmpty", "home.shortcut.scanNow", "home.shortcut.scanNow.subtitle",
    "home.storage.title", "home.storage.subtitle %@ %@", "home.storage.cleanupOpportunities",
    "home.storage.cleanupOpportunities.subtitle %@", "home.storage.inspector.whatIsThis",
    "home.storage.inspector.paths", "home.storage.inspector.foundForCleanup", "home.storage.reviewInCleanup",
    "diskAccess.title", "diskAccess.body", "diskAccess.openSettings", "diskAccess.alreadyGranted",
    "alert.preferences.lowSpace.section", "alert.preferences.lowSpace.toggle",
    "alert.preferences.lowSpace.threshold %lld", "alert.preferences.lowSpace.slider",
    "alert.preferences.opportunity.section", "alert.preferences.opportunity.toggle",
    "alert.preferences.opportunity.threshold %lld", "alert.preferences.opportunity.slider",
    "alert.preferences.scanCompleted.section", "alert.preferences.scanCompleted.toggle", "settings.tab.general",
    "settings.tab.updates", "settings.tab.about", "settings.updates.automatic.section", "settings.updates.automatic",
    "settings.updates.automatic.description", "settings.updates.manual.section", "settings.about.version %@",
    "settings.about.copyright", "settings.about.disclaimer", "settings.about.contact",
    "settings.about.acknowledgements", "settings.about.done", "menu.checkForUpdates", "app.name", "\u00b7",
    "refusal.close", "instance.refused.title", "instance.refused.windowTitle", "instance.refused.why",
    "instance.refused.again", "instance.refused.advice.readOnly", "instance.refused.advice.permission",
    "instance.refused.advice.diskFull", "instance.refused.advice.inTheWay", "instance.refused.advice.noLocks",
    "instance.refused.advice.other",
};

// The keys the code looks up are the keys the catalogs hold: a builder whose key is missing
// or misspelt would show its bare arguments.
TEST(StringCatalogs, EveryKeyTheCodeLooksUpHasAnEntryInBothLanguages)
{
    const QString dir = Localization::resourcesDirectory() + "/strings/";
    for (const char* language : {"en", "pt-BR"}) {
        SCOPED_TRACE(language);
        auto catalog = Localization::readCatalog(dir + language + ".json");
        ASSERT_TRUE(catalog.has_value());
        // The entries are copied before the catalog is moved into the override, since the presence
        // checks below read the copy.
        const std::map<QString, QString> entries = *catalog;
        Localization::setCatalogOverride(std::move(catalog));
        // Keys the views read by name; "·" is its own text, so presence is what counts.
        for (const char* key : viewKeys) EXPECT_TRUE(entries.count(QString::fromUtf8(key))) << key;
        for (const char* id : {"applications", "documents", "media", "library", "system"}) {
            for (const char* suffix : {"", ".explanation"}) {
                const QString key = "home.storage.bucket." + QString(id) + suffix;
                EXPECT_TRUE(entries.count(key)) << key.toStdString();
            }
        }
        namespace S = LocalizedStrings;
        for (const char* key :
             {S::sectionSystem, S::sectionApps, S::sectionCaches, S::sectionDevelopment, S::sectionDownloads,
              S::sectionInstallers, S::reasonReviewDefault, S::displayUnidentifiedProject, S::volumeDefaultName,
              S::aiResponseLanguage, S::errorDeleteFailed, S::deleteConfirmWord, S::deleteConfirmTitle,
              S::deleteConfirmBody, S::bannerIndexing, "ai.instructions"}) {
            // A missing entry makes text return its key, so a text equal to the key means the
            // catalog lacks it.
            EXPECT_NE(S::text(key), QString(key)) << key;
        }
        for (const char* key : {S::homeUsed, S::homeFree}) EXPECT_NE(S::text(key), QString(key)) << key;
        // Deletion failures: every sentence, reason and tool status the executor can give.
        for (const char* key :
             {"deletion.reason.notAbsolute", "deletion.reason.undecodable", "deletion.reason.homeOrAbove",
              "deletion.reason.outside", "deletion.reason.otherFileSystem", "deletion.reason.nestedTooDeeply",
              "deletion.reason.changedWhileRemoving", "deletion.reason.invalidPath", "deletion.reason.mountPoint",
              "deletion.status.notStarted", "deletion.status.killed %lld", "deletion.status.signal %1$lld %2$lld",
              "deletion.status.exited %lld", "deletion.simulator.failed %1$@ %2$@ %3$@ %4$@",
              "deletion.simulator.invalid %1$@ %2$@", "deletion.docker.failed %1$@ %2$@ %3$@",
              "deletion.docker.unavailable %@", "deletion.docker.offline %@", "deletion.docker.invalid %1$@ %2$@",
              "deletion.file.refused %1$@ %2$@ %3$@", "deletion.file.failed %1$@ %2$@ %3$@",
              "deletion.file.entry %1$@ %2$@", "deletion.file.more %lld"}) {
            EXPECT_TRUE(entries.count(QString::fromUtf8(key))) << key;
        }
        struct Built {
            const char* name;
            QString text;
            QString withoutEntry;
        };
        // The section sign is an argument no translation contains. withoutEntry is what each
        // builder yields with no entry, its arguments run together, so an equal text means the
        // entry was not found.
        const QString t = QStringLiteral("\u00a7");
        const Built built[] = {
            {"probeSubtitleItem", S::probeSubtitleItem(7), "7"},
            {"probeSubtitleInstaller", S::probeSubtitleInstaller(7), "7"},
            {"probeSubtitleApp", S::probeSubtitleApp(7), "7"},
            {"errorSpotlightUnavailable", S::errorSpotlightUnavailable(t), t},
            {"probeSkippedUnnameable", S::probeSkippedUnnameable(7), "7"},
            {"aiBatchPrompt", S::aiBatchPrompt(t), t},
            {"cleanupSuccess", S::cleanupSuccess(7, t), "7" + t},
            {"cleanupPartialFailure", S::cleanupPartialFailure(7, 8), "78"},
            {"reviewPromotedOnly", S::reviewPromotedOnly(7), "7"},
            {"chipAiRefining", S::chipAiRefining(7), "7"},
            {"actionSelectedSummary", S::actionSelectedSummary(t, 7), t + "7"},
            {"actionRecover", S::actionRecover(t), t},
            {"actionStaysOnDisk", S::actionStaysOnDisk(t), t},
            {"figureShares", S::figureShares(t), t},
            {"figureSharesHelp", S::figureSharesHelp(t), t},
            {"deleteConfirmItemCount", S::deleteConfirmItemCount(7), "7"},
            {"deleteConfirmGroupCount", S::deleteConfirmGroupCount(7), "7"},
            {"deleteConfirmPrompt", S::deleteConfirmPrompt(t), t},
            {"deleteConfirmSummary", S::deleteConfirmSummary(t, t, t), t + t + t},
            {"heroIndexed", S::heroIndexed(t), t},
            {"heroCandidates", S::heroCandidates(t), t},
            {"heroVisible", S::heroVisible(t), t},
            {"heroSelected", S::heroSelected(t), t},
            {"bannerScanProgress", S::bannerScanProgress(7, t, 8), "7" + t + "8"},
        };
        for (const auto& b : built) EXPECT_NE(b.text, b.withoutEntry) << b.name;
        for (const char* id : {"system", "apps", "caches", "development", "downloads", "installers"}) {
            EXPECT_NE(LocalizedTitles::sectionTitle(id), "section." + QString(id)) << id;
        }
    }
    Localization::setCatalogOverride(std::nullopt);
}

TEST(Formatter, FillsOnlyItsOwnConversions)
{
    struct Case {
        QString format;
        std::vector<FormatArgument> arguments;
        QString expected;
    };
    // Only %@, %d and %lld, with optional positions, are filled. "%%" becomes "%", a missing
    // argument becomes empty text, other conversions and "%0$@" are left as written, and a
    // trailing "%" stays. Filled text is not scanned again, so an argument holding "%lld" appears
    // literally, and a number given to %@ is printed in decimal.
    const Case cases[] = {
        {"%lld items", {qint64(3)}, "3 items"},
        {"%d of %@", {qint64(-2), QString("x")}, "-2 of x"},
        {"%2$@ before %1$lld", {qint64(7), QString("text")}, "text before 7"},
        {"100%% sure", {}, "100% sure"},
        {"%@ and %@", {QString("a")}, "a and "},
        {"%s %x %n %0$@", {QString("a")}, "%s %x %n %0$@"},
        {"trailing %", {}, "trailing %"},
        {"%@", {QString("%lld %@ %n")}, "%lld %@ %n"},
        {"%@", {qint64(5)}, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(Localization::fill(c.format, c.arguments), c.expected);
    }
}

TEST(CurrentLocalization, ComesFromTheLocaleVariablesInOrder)
{
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    // Variables are tried in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG, skipping unset and
    // empty ones. LANGUAGE is a colon-separated list searched for a supported language, and the
    // search falls through to the rest when none is found. pt_PT also maps to pt-BR, encodings and
    // modifiers such as "@euro" are ignored, and anything unsupported, "C" included, gives en.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "en"},    {nullptr, nullptr, nullptr, "pt_BR.UTF-8", "pt-BR"},
        {nullptr, nullptr, nullptr, "pt_PT", "pt-BR"}, {nullptr, nullptr, nullptr, "de_DE.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "C", "en"},        {nullptr, "en_US.UTF-8", nullptr, "pt_BR.UTF-8", "en"},
        {nullptr, "", "pt_BR", "en_US", "pt-BR"},      {"fr:pt_BR", "en_US", nullptr, nullptr, "pt-BR"},
        {"fr:de", nullptr, nullptr, "pt_BR", "pt-BR"}, {"", nullptr, nullptr, "pt_BR@euro", "pt-BR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " " + (c.lang ? c.lang : "-"));
        test::ScopedEnvironment env;
        // All four variables are set or unset in every case, so nothing from the running shell
        // leaks into the choice.
        const std::pair<const char*, const char*> vars[] = {
            {"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
        for (const auto& [name, value] : vars) {
            if (value) {
                env.set(name, value);
            } else {
                env.unset(name);
            }
        }
        EXPECT_EQ(Localization::currentLocalizationIdentifier(), QString(c.expected));
    }
}

TEST(CurrentLocalization, ChoosesTheCatalogShown)
{
    test::ScopedEnvironment env;
    // The catalog follows LANG at the time of each lookup, so switching it within the test changes
    // the next title.
    env.set("LANG", "pt_BR.UTF-8");
    EXPECT_EQ(LocalizedTitles::sectionTitle("development"), "Desenvolvimento");
    env.set("LANG", "en_US.UTF-8");
    EXPECT_EQ(LocalizedTitles::sectionTitle("development"), "Development");
}

TEST_F(EmptyCatalog, ProbeTitleFallsBackToTheLastPieceOfTheId)
{
    struct Case {
        QString id;
        QString title;
    };
    // With no entries, the title is the last non-empty dot-separated piece of the id with
    // underscores turned into spaces. An id with no non-empty piece, such as "...", is returned
    // whole.
    const Case cases[] = {
        {"xcode.derivedData", "derivedData"},
        {"xcode.simulators.unavailable", "unavailable"},
        {"cache.npm_global_Store", "npm global Store"},
        {"a..b", "b"},
        {"", ""},
        {"...", "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(LocalizedTitles::probeTitle(c.id), c.title);
    }
    // probeReason falls back to the shared default reason, which with no catalog shows as its key.
    EXPECT_EQ(LocalizedTitles::probeReason("cache.npm"), "reason.reviewDefault");
}

TEST_F(EmptyCatalog, BuildersRunTheirArgumentsTogether)
{
    // With an empty catalog a builder's text is its arguments joined with nothing between, which
    // is the withoutEntry value the catalog test above compares against.
    EXPECT_EQ(LocalizedStrings::cleanupPartialFailure(3, 2), "32");
    EXPECT_EQ(LocalizedStrings::actionRecover("1,2 GB"), "1,2 GB");
    EXPECT_EQ(LocalizedStrings::probeSubtitleItem(4), "4");
    EXPECT_EQ(LocalizedStrings::bannerScanProgress(1, "x", 2), "1x2");
    // consultantCategoryTitle falls back to the id, while the explanation falls back to empty
    // text.
    EXPECT_EQ(LocalizedTitles::consultantCategoryTitle("backups"), "backups");
    EXPECT_EQ(LocalizedTitles::consultantCategoryExplanation("backups"), "");
}

TEST(LocalizedTitles, CatalogEntriesWinAndSectionsFallBackToSystem)
{
    Localization::setCatalogOverride(std::map<QString, QString>{
        {"probe.cache.npm.title", "npm cache"},
        {"section.system", "SYS"},
        {"section.apps", "APPS"},
        {"cleanup.success %1$lld %2$@", "%2$@ freed by %1$lld"},
    });
    EXPECT_EQ(LocalizedTitles::probeTitle("cache.npm"), "npm cache");
    EXPECT_EQ(LocalizedTitles::sectionTitle("apps"), "APPS");
    // sectionTitle gives the system title for any id it does not know, including a differently
    // cased one and the empty id.
    for (const char* id : {"Apps", "", "other"}) EXPECT_EQ(LocalizedTitles::sectionTitle(id), "SYS") << id;
    // The override's text reorders the arguments through "%2$@ ... %1$lld", so positional
    // conversions let a translation change argument order.
    EXPECT_EQ(LocalizedStrings::cleanupSuccess(4, "1 GB"), "1 GB freed by 4");
    Localization::setCatalogOverride(std::nullopt);
}

TEST(LocalizedTitles, ConsultantCategoryKeys)
{
    struct Case {
        QString id;
        QString key;
    };
    // Ids split on hyphens into camel case, with later pieces capitalized and the rest
    // lower-cased, so "a--BIG" gives "aBig" and empty pieces vanish. "caches" and "containers-vms"
    // map to keys that do not follow that rule.
    const Case cases[] = {
        {"caches", "packageManagers"},
        {"package-managers", "packageManagers"},
        {"containers-vms", "containersVMs"},
        {"backups", "backups"},
        {"new-vm-pool", "newVmPool"},
        {"---", ""},
        {"a--BIG", "aBig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(LocalizedTitles::consultantCategoryKey(c.id), c.key);
    }
}

TEST(EnvironmentSwitches, DevelopmentHostAndDemoMode)
{
    // The checks below need a known start, so all three variables are unset first.
    test::ScopedEnvironment env;
    env.unset("XCTestConfigurationFilePath");
    env.unset("XCODE_RUNNING_FOR_PLAYGROUNDS");
    env.unset("VESSA_DEMO_DATA");
    EXPECT_FALSE(isRunningForPreviewsOrTests());
    EXPECT_FALSE(demoDataMode().has_value());

    // The playgrounds variable counts only when it is "1", while the test-configuration variable
    // counts as soon as it is set, even to empty text. Demo mode likewise exists once
    // VESSA_DEMO_DATA is set and holds whatever text it has.
    env.set("XCODE_RUNNING_FOR_PLAYGROUNDS", "0");
    EXPECT_FALSE(isRunningForPreviewsOrTests());
    env.set("XCODE_RUNNING_FOR_PLAYGROUNDS", "1");
    EXPECT_TRUE(isRunningForPreviewsOrTests());
    env.unset("XCODE_RUNNING_FOR_PLAYGROUNDS");
    env.set("XCTestConfigurationFilePath", "");
    EXPECT_TRUE(isRunningForPreviewsOrTests());

    env.set("VESSA_DEMO_DATA", "");
    ASSERT_TRUE(demoDataMode().has_value());
    EXPECT_EQ(*demoDataMode(), "");
    env.set("VESSA_DEMO_DATA", "hero");
    EXPECT_EQ(demoDataMode(), QString("hero"));
}

TEST(LocalizedStrings, EachCountOfOneTakesItsSingularForm)
{
    struct Case {
        const char* lang;
        std::function<QString()> text;
        const char* expected;
    };
    namespace S = LocalizedStrings;
    test::ScopedEnvironment env;
    // Only LANG varies between rows, so the three variables that would take priority over it are
    // unset once.
    env.unset("LANGUAGE");
    env.unset("LC_ALL");
    env.unset("LC_MESSAGES");
    // A count of 1 takes the singular form, while 0 and 2 take the general one. With two counts
    // each picks its own form, so in pt-BR the second count changes its verb independently of the
    // first.
    const Case cases[] = {
        {"en_US.UTF-8", [] { return S::probeSubtitleItem(1); }, "1 item"},
        {"en_US.UTF-8", [] { return S::probeSubtitleItem(0); }, "0 items"},
        {"en_US.UTF-8", [] { return S::probeSubtitleItem(2); }, "2 items"},
        {"en_US.UTF-8", [] { return S::cleanupSuccess(1, "4 KB"); }, "Deleted 1 item and freed 4 KB."},
        {"en_US.UTF-8", [] { return S::cleanupPartialFailure(1, 1); },
         "Deleted 1 item; 1 could not be deleted."},
        {"en_US.UTF-8", [] { return S::cleanupPartialFailure(3, 2); },
         "Deleted 3 items; 2 could not be deleted."},
        {"en_US.UTF-8", [] { return S::bannerScanProgress(1, "x", 1); },
         "1 place checked · x · 1 candidate"},
        {"en_US.UTF-8", [] { return S::bannerScanProgress(2, "x", 1); },
         "2 places checked · x · 1 candidate"},
        {"pt_BR.UTF-8", [] { return S::deleteConfirmGroupCount(1); }, "1 grupo"},
        {"pt_BR.UTF-8", [] { return S::deleteConfirmGroupCount(3); }, "3 grupos"},
        {"pt_BR.UTF-8", [] { return S::cleanupPartialFailure(1, 1); },
         "1 item apagado; 1 não pôde ser apagado."},
        {"pt_BR.UTF-8", [] { return S::cleanupPartialFailure(1, 2); },
         "1 item apagado; 2 não puderam ser apagados."},
        {"pt_BR.UTF-8", [] { return S::cleanupPartialFailure(2, 1); },
         "2 itens apagados; 1 não pôde ser apagado."},
        {"pt_BR.UTF-8", [] { return S::bannerScanProgress(3, "x", 1); },
         "3 locais verificados · x · 1 candidato"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        env.set("LANG", c.lang);
        EXPECT_EQ(c.text(), QString::fromUtf8(c.expected));
    }
}

TEST(StringCatalogs, EntriesWithPluralFormsReadEveryForm)
{
    test::TempHome dir;
    // readCatalog flattens an entry whose value is an object of forms: "other" goes under the
    // plain key and "one" under the key plus singularSuffix. An object without "other", such as
    // "b", and a value that is neither text nor object, such as "c", are left out. Forms may nest,
    // one level per count.
    const QString file = dir.makeFile(
        "c.json", QByteArray(R"({"a %lld": {"one": "%lld thing", "other": "%lld things"}, "b": {"one": "x"}, "c": 3,
            "d %1$lld %2$lld": {"one": {"one": "11", "other": "1n"}, "other": "nn"}})"));
    const auto catalog = Localization::readCatalog(file);
    ASSERT_TRUE(catalog.has_value());
    EXPECT_EQ(catalog->at("a %lld"), "%lld things");
    EXPECT_EQ(catalog->at("a %lld" + Localization::singularSuffix), "%lld thing");
    EXPECT_EQ(catalog->count("b"), 0u);
    EXPECT_EQ(catalog->count("c"), 0u);

    // The second count chooses inside the form the first one chose.
    Localization::setCatalogOverride(*catalog);
    struct Case {
        qint64 first;
        qint64 second;
        const char* text;
    };
    // The first count picks the outer form and the second the inner one, and only 1 selects "one".
    // So (1,5) gives "1n", (5,1) lands in an outer form with no inner split and gives "nn", and 0
    // also takes the general form.
    for (const Case c : {Case{1, 1, "11"}, Case{1, 5, "1n"}, Case{5, 1, "nn"}, Case{5, 5, "nn"}, Case{0, 1, "nn"}}) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
        EXPECT_EQ(Localization::formatted("d %1$lld %2$lld", {c.first, c.second}, "none"), c.text);
    }
    Localization::setCatalogOverride(std::nullopt);
}

// Every text that counts something has a singular and a general form for each of its counts, in
// both languages. Exit statuses and signal numbers are codes, not counts.
TEST(StringCatalogs, EveryCountHasItsPluralForms)
{
    static const QRegularExpression integer(QStringLiteral("%(\\d+\\$)?(lld|ld|d)"));
    const QString dir = Localization::resourcesDirectory() + "/strings/";
    for (const char* language : {"en", "pt-BR"}) {
        SCOPED_TRACE(language);
        const auto catalog = Localization::readCatalog(dir + language + ".json");
        ASSERT_TRUE(catalog.has_value());
        // For each entry, the counts (0 for the first) that have a singular form somewhere.
        std::map<QString, QSet<int>> singular;
        for (const auto& [name, text] : *catalog) {
            const QStringList path = name.split(Localization::formSeparator);
            for (int level = 1; level < path.size(); ++level) {
                if (path[level] == QLatin1String("one")) singular[path.front()].insert(level - 1);
            }
        }
        for (const auto& [name, text] : *catalog) {
            // Only base entries are checked, each against the singular forms recorded under its
            // name.
            if (name.contains(Localization::formSeparator) || name.startsWith(QLatin1String("deletion.status."))) continue;
            QSet<QString> conversions;
            qsizetype unnumbered = 0;
            for (auto it = integer.globalMatch(text); it.hasNext();) {
                const auto match = it.next();
                if (match.captured(1).isEmpty()) {
                    ++unnumbered;
                } else {
                    conversions.insert(match.captured(1));
                }
            }
            // Each unnumbered integer conversion is its own count, while positional ones count
            // once per distinct position, so a repeated "%1$lld" is one count. %@ is not a count
            // at all.
            const qsizetype counts = unnumbered + conversions.size();
            for (int count = 0; count < counts; ++count) {
                EXPECT_TRUE(singular[name].contains(count))
                    << name.toStdString() << ": count " << count + 1 << " has no singular form";
            }
        }
    }
}
