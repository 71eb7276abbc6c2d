/*
 * Tests how scanned groups become review candidates and how a bare URL becomes a reviewed item.
 * fromDiscoverGroup runs against a real temporary home, so modification dates come from the file
 * system. That home holds a folder with a fixed date, a file removed after scanning and a dangling
 * link. Group ids that are near the accepted one but differ in dot, case or prefix yield nothing,
 * and so does an accepted group with no items. reviewedItem is checked to derive the name and
 * enrichment key from the URL alone.
 */
#include "ai/ReviewCandidates.h"
#include "support/TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vessa {
namespace {

// Builds a scanned directory item with url and path both set to the given path, a probe-style
// enrichment key and a fixed label.
ScannableItem scanned(const QString& path, const QString& name, qint64 size)
{
    return ScannableItem{
        path, name, path, size, true, EnrichmentKey{QStringLiteral("probe:") + name}, QStringLiteral("Label"), {}};
}

// Only id, provider and items are set; every other group field keeps its default.
CleanupGroup group(const QString& id, const QString& provider, std::vector<ScannableItem> items)
{
    CleanupGroup g;
    g.id = id;
    g.providerID = CleanupProviderID{provider};
    g.items = std::move(items);
    return g;
}

TEST(ScanReviewCandidate, TakesEveryItemOfADiscoveryGroupInOrder)
{
    test::TempHome home;
    const QString kept = home.makeFolder(QStringLiteral("Library/Caches/kept"));
    // The date is fixed so the first candidate can be compared whole, date included.
    home.setModified(QStringLiteral("Library/Caches/kept"), QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC));
    const QString gone = home.makeFile(QStringLiteral("Library/Caches/gone"), 10);
    const QString link = home.makeLink(QStringLiteral("Library/Caches/link"), home.at(QStringLiteral("missing")));
    // Removing the file after the item was built leaves the scan data stale, which
    // fromDiscoverGroup must tolerate.
    ASSERT_TRUE(QFile::remove(gone));

    const auto candidates = ScanReviewCandidate::fromDiscoverGroup(
        group(QStringLiteral("discover.caches"), QStringLiteral("shallow"),
              {scanned(kept, QStringLiteral("Kept cache"), 300), scanned(gone, QStringLiteral("Gone"), 20),
               scanned(link, QStringLiteral("Link"), 0)}));
    // All three items survive, in input order, whatever their state on disk.
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], (ScanReviewCandidate{kept, 300, QStringLiteral("Kept cache"), true,
                                                  QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC)}));
    EXPECT_EQ(candidates[1].url, gone);
    EXPECT_FALSE(candidates[1].modificationDate) << "a file deleted since the scan still becomes a candidate";
    EXPECT_EQ(candidates[2].url, link);
    EXPECT_TRUE(candidates[2].modificationDate) << "a dangling link is dated by the link itself";
}

TEST(ScanReviewCandidate, TakesNothingFromOtherGroups)
{
    struct Case {
        const char* id;
        const char* provider;
    };
    // Each id differs from the accepted one by a missing dot, another prefix, a capital letter or
    // a leading character. The first test accepts the id under a provider other than discover, so
    // the provider alone does not decide.
    const Case cases[] = {{"discover", "discover"},
                          {"cache.npm", "discover"},
                          {"Discover.caches", "shallow"},
                          {"xdiscover.caches", "discover"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(
            ScanReviewCandidate::fromDiscoverGroup(group(QString::fromUtf8(c.id), QString::fromUtf8(c.provider),
                                                         {scanned(QStringLiteral("/h/x"), QStringLiteral("x"), 1)}))
                .empty());
    }
    // An accepted group with no items gives an empty result rather than failing.
    EXPECT_TRUE(
        ScanReviewCandidate::fromDiscoverGroup(group(QStringLiteral("discover.caches"), QStringLiteral("discover"), {}))
            .empty());
}

TEST(ReviewPatch, BuildsTheReviewedItemFromTheURLAlone)
{
    struct Case {
        const char* url;
        const char* name;
        const char* key;
    };
    // The trailing slash is dropped from name and key but kept in the url. The third path keeps
    // its bytes and its literal %20 as given, undecoded.
    const Case cases[] = {
        {"/home/ana/Library/Caches/pip", "pip", "url:/home/ana/Library/Caches/pip"},
        {"/home/ana/odd dir/", "odd dir", "url:/home/ana/odd dir"},
        {"/home/ana/caf\xC3\xA9%20x", "caf\xC3\xA9%20x", "url:/home/ana/caf\xC3\xA9%20x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QString url = QString::fromUtf8(c.url);
        // isDirectory false passes straight through, and the display label comes out as nullopt.
        const ScannableItem item = ReviewPatch::reviewedItem(url, 4096, false);
        EXPECT_EQ(item, (ScannableItem{url, QString::fromUtf8(c.name), url, 4096, false,
                                       EnrichmentKey{QString::fromUtf8(c.key)}, std::nullopt, {}}));
    }
}

}  // namespace
}  // namespace vessa
