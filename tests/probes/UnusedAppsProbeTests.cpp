/*
 * Tests UninstallerSpotlightQuery and UnusedAppsProbe. The query turns a cut-off some days before
 * the clock's now into mdfind query text, runs it once per application folder, and measures,
 * deduplicates and sorts the printed bundles largest first. The probe groups whatever such a query
 * returns. Fixture builds bundles in a temporary home, answers mdfind calls through a
 * FakeCommandRunner keyed by the exact -onlyin root and query text, and pins time with a
 * ManualClock. ListedQuery stands in for the query in probe tests, returning fixed items while
 * recording the folders, day count and stop token it was handed.
 */
#include "probes/UninstallerSpotlightQuery.h"
#include "probes/UnusedAppsProbe.h"

#include "probes/ProbeTestSupport.h"
#include "support/FakeCommandRunner.h"
#include "support/ManualClock.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace vessa;
using namespace vessa::test;

namespace {

// The program every answer is keyed under; a call naming any other program matches no answer.
const QString mdfind = QStringLiteral("/usr/bin/mdfind");
// One fixed now shared by the clock and queryFor, so the expected query text matches the text the
// query builds.
const QDateTime now(QDate(2026, 3, 1), QTime(8, 30, 15), Qt::UTC);

// The smallest Info.plist the tests need: a dict holding only CFBundleIdentifier set to
// identifier.
QByteArray infoPlist(const QString& identifier)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>%1</string></dict></plist>
)")
        .arg(identifier)
        .toUtf8();
}

struct Fixture {
    TempHome home;
    std::shared_ptr<FakeCommandRunner> runner = std::make_shared<FakeCommandRunner>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(now);

    // A bundle of one 8 KiB executable, with an identifier when one is given.
    QString bundle(const QString& relative, const std::optional<QString>& identifier = std::nullopt)
    {
        // Every bundle gets the same 8192-byte executable, so bundle sizes differ only by a plist
        // or by extra files.
        home.makeFile(relative + "/Contents/MacOS/main", 8192);
        if (identifier) home.makeFile(relative + "/Contents/Info.plist", infoPlist(*identifier));
        return home.at(relative);
    }
    // The search runs mdfind through the fake runner and is given no index query, so only answers
    // set with prints produce items.
    UninstallerSpotlightQuery query() const
    {
        return UninstallerSpotlightQuery(std::make_shared<SpotlightSearch>(mdfind, runner, nullptr), clock);
    }
    // The cut-off is now minus whole days: 90 days subtracts 7776000 seconds, and 0 days puts the
    // cut-off at now.
    QString queryFor(qint64 days) const { return UninstallerSpotlightQuery::queryText(now.addSecs(-days * 86400)); }
    void prints(const QString& root, qint64 days, const QStringList& paths, int status = 0)
    {
        // Answers the exact call for root with the paths one per line, a trailing newline, and the
        // given status.
        runner->answer(mdfind, {"-onlyin", root, queryFor(days)}, {status, paths.join('\n') + '\n'});
    }
};

// Result urls in order, as std::string so that gtest can print them on a mismatch.
std::vector<std::string> paths(const std::vector<ScannableItem>& items)
{
    std::vector<std::string> result;
    for (const ScannableItem& item : items) result.push_back(item.url.toStdString());
    return result;
}

class ListedQuery final : public SpotlightQuerying {
public:
    explicit ListedQuery(std::vector<ScannableItem> items) : items_(std::move(items)) {}
    // Records what the probe passed so a test can check it, then returns the fixed items; the
    // record fields are mutable because the override is const.
    std::vector<ScannableItem> unusedApplications(const QStringList& applicationFolders, qint64 olderThanDays,
                                                  std::stop_token stop) const override
    {
        folders = applicationFolders;
        days = olderThanDays;
        stopPossible = stop.stop_possible();
        return items_;
    }
    mutable QStringList folders;
    mutable qint64 days = -1;
    mutable bool stopPossible = false;

private:
    std::vector<ScannableItem> items_;
};

}  // namespace

// Fractions are dropped toward zero: 0.9 s after the reference gives 0, and 5.7 s before it gives
// -5, not -6; 100 s after gives 100.
TEST(UninstallerSpotlightQuery, StampsTheCutOffInSecondsSince2001)
{
    struct Case {
        QDateTime cutOff;
        const char* stamp;
    };
    const Case cases[] = {
        {QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40), Qt::UTC), "100"},
        {QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0), Qt::UTC), "0"},
        {QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 900), Qt::UTC), "0"},
        {QDateTime(QDate(2000, 12, 31), QTime(23, 59, 54, 300), Qt::UTC), "-5"},
        {QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15), Qt::UTC), "794046615"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(UninstallerSpotlightQuery::queryText(c.cutOff).toStdString(),
                  std::string("kMDItemContentTypeTree == 'public.application' && kMDItemLastUsedDate < $time.iso(") +
                      c.stamp + ")");
    }
}

TEST(UninstallerSpotlightQuery, AsksEachRootForBundlesUnusedSinceTheCutOff)
{
    // Zero days is included so that a cut-off at now must still query each root.
    for (const qint64 days : {qint64{90}, qint64{0}}) {
        SCOPED_TRACE(days);
        Fixture f;
        f.query().unusedApplications({f.home.at("A"), f.home.at("B")}, days);
        // One call per root, in the order given, each with the same query text.
        const std::vector<FakeCommandRunner::Call> calls{{mdfind, {"-onlyin", f.home.at("A"), f.queryFor(days)}},
                                                         {mdfind, {"-onlyin", f.home.at("B"), f.queryFor(days)}}};
        EXPECT_EQ(f.runner->calls(), calls);
    }
}

TEST(UninstallerSpotlightQuery, OffersEachFoundBundleOnceLargestFirst)
{
    Fixture f;
    const QString editor = f.bundle("A/Editor.app", QStringLiteral("org.example.editor"));
    const QString big = f.bundle("A/Big.app", QStringLiteral("org.example.big"));
    // An extra 65536-byte file makes Big the largest bundle.
    f.home.makeFile("A/Big.app/Contents/Resources/data", 65536);
    const QString plain = f.bundle("B/Plain Tool.app");
    // The expected paths leave out this bundle even though the search prints it.
    const QString apple = f.bundle("A/COM.Apple.Thing.app", QStringLiteral("com.apple.thing"));
    const QString appleID = f.bundle("A/Notes Plus.app", QStringLiteral("com.apple.notesplus"));
    // Root A prints editor twice and also prints Gone.app, which was never made.
    f.prints(f.home.at("A"), 90, {editor, big, editor, apple, appleID, f.home.at("A/Gone.app")});
    // big is printed again under B and must still be offered only once.
    f.prints(f.home.at("B"), 90, {plain, big});
    // C's search ends with status 1, so the bundle it prints must not be offered.
    f.prints(f.home.at("C"), 90, {f.bundle("C/Failed.app")}, 1);

    const std::vector<ScannableItem> items =
        f.query().unusedApplications({f.home.at("A"), f.home.at("B"), f.home.at("C")}, 90);

    // Equal sizes keep the order the search printed them in.
    EXPECT_EQ(paths(items), (std::vector<std::string>{big.toStdString(), editor.toStdString(), appleID.toStdString(),
                                                      plain.toStdString()}));
    // The key is "app:" followed by the bundle identifier; with no Info.plist it falls back to the
    // bundle name without ".app", as with Plain Tool.
    EXPECT_EQ(items[0].enrichmentKey.rawValue, "app:org.example.big");
    EXPECT_EQ(items[2].enrichmentKey.rawValue, "app:com.apple.notesplus");
    EXPECT_EQ(items[3].enrichmentKey.rawValue, "app:Plain Tool");
    EXPECT_EQ(items[3].name, "Plain Tool.app");
    EXPECT_TRUE(items[3].isDirectory);
    EXPECT_FALSE(items[3].displayLabel.has_value());
    // big carries the extra file, editor and appleID tie, and plain, which has no plist, comes
    // last.
    EXPECT_GT(items[0].size, items[1].size);
    EXPECT_EQ(items[1].size, items[2].size);
    EXPECT_GT(items[2].size, items[3].size);
}

TEST(UninstallerSpotlightQuery, StoppedScanMeasuresNothing)
{
    Fixture f;
    // The answer is set, yet a stop requested before the call yields no items.
    f.prints(f.home.at("A"), 90, {f.bundle("A/Editor.app")});
    std::stop_source source;
    source.request_stop();
    EXPECT_TRUE(f.query().unusedApplications({f.home.at("A")}, 90, source.get_token()).empty());
}

TEST(UninstallerSpotlightQuery, TheIndexAnswersWhereNoToolIsInstalled)
{
    Fixture f;
    const QString old = f.bundle("Apps/Old.app", QStringLiteral("org.example.old"));
    f.bundle("Apps/Recent.app");
    // times[0] sets the access time; times[1] with UTIME_OMIT leaves the modification time as it
    // is.
    struct timespec times[2];
    // Old's executable was last accessed 120 days before now, past the 90-day cut-off; Recent's
    // only 3 days before, so only Old is expected.
    times[0].tv_sec = now.addDays(-120).toSecsSinceEpoch();
    times[0].tv_nsec = 0;
    times[1].tv_nsec = UTIME_OMIT;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(old + "/Contents/MacOS/main").constData(), times, 0), 0);
    times[0].tv_sec = now.addDays(-3).toSecsSinceEpoch();
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(f.home.at("Apps/Recent.app/Contents/MacOS/main")).constData(),
                          times, 0),
              0);

    // No mdfind path and no runner, only a FileIndexQuery: the index answers, and the Missing
    // folder contributes nothing.
    const auto search = std::make_shared<SpotlightSearch>(std::nullopt, nullptr, std::make_shared<FileIndexQuery>());
    const UninstallerSpotlightQuery query(search, f.clock);
    const std::vector<ScannableItem> items = query.unusedApplications({f.home.at("Apps"), f.home.at("Missing")}, 90);
    EXPECT_EQ(paths(items), (std::vector<std::string>{old.toStdString()}));
}

TEST(UnusedAppsProbe, GroupsWhatTheQueryFinds)
{
    ScannableItem app;
    app.id = app.url = "/Applications/Editor.app";
    app.name = "Editor.app";
    app.size = 100;
    app.isDirectory = true;
    app.enrichmentKey = EnrichmentKey{"app:org.example.editor"};
    const auto query = std::make_shared<ListedQuery>(std::vector<ScannableItem>{app});
    const GroupMetadata metadata = testMetadata("apps.unused");
    std::stop_source source;
    ProbeContext context;
    context.stop = source.get_token();
    context.applicationFolders = {"/Applications", "/home/u/Applications"};

    // Runs with a 90-day threshold; the query must receive those days, the context's folders, and
    // a token that can be stopped.
    const ProbeResult result = UnusedAppsProbe(metadata, query, 90).run(context);
    ASSERT_TRUE(result.group.has_value());
    EXPECT_EQ(result.group->items, std::vector<ScannableItem>{app});
    EXPECT_EQ(result.group->subtitle, itemCountSubtitle(metadata, 1));
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(query->days, 90);
    EXPECT_EQ(query->folders, context.applicationFolders);
    EXPECT_TRUE(query->stopPossible);

    // An empty query result gives ProbeResult::empty(), not a group without items.
    EXPECT_EQ(UnusedAppsProbe(metadata, std::make_shared<ListedQuery>(std::vector<ScannableItem>{}), 90).run(context),
              ProbeResult::empty());
}
