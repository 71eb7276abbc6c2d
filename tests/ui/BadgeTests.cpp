/*
 * Tests the small status widgets: the safety badge's per-rating text, colour and tinted capsule,
 * its shimmering analysing dot, the two model badges, and the chips that take their text from the
 * localized catalog. Each check reads the widget's exposed child labels and palette instead of its
 * painting.
 */
#include "model/Localization.h"
#include "model/LocalizedStrings.h"
#include "ui/components/AIBadge.h"
#include "ui/components/AIRefiningChip.h"
#include "ui/components/CapsuleLabel.h"
#include "ui/components/SafetyBadge.h"
#include "ui/components/ScanReviewChip.h"
#include "ui/components/SkeletonBar.h"
#include "ui/components/Theme.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace vessa;

TEST(SafetyBadge, EachRatingHasItsTextColourAndTintedCapsule)
{
    // Dark appearance is applied so that Theme::color returns the dark palette. It is set back to
    // light at the end, so tests that follow start from light.
    Theme::apply(Appearance::dark);
    struct Case {
        Safety safety;
        const char* key;
        NamedColor color;
    };
    const Case cases[] = {
        {Safety::seguro, "safety.seguro", NamedColor::VessaAccentGreen},
        {Safety::revisar, "safety.revisar", NamedColor::VessaWarning},
        {Safety::risco, "safety.risco", NamedColor::VessaDestructive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SafetyBadge badge(c.safety, false);
        badge.show();
        const CapsuleLabel* rating = badge.ratingLabel();
        EXPECT_TRUE(rating->isVisible());
        EXPECT_FALSE(badge.analyzingDot()->isVisible());
        EXPECT_EQ(rating->textFormat(), Qt::PlainText);
        EXPECT_EQ(rating->text(), Localization::text(c.key));
        // Fails if the catalog returned the key itself as text.
        EXPECT_NE(rating->text(), QString(c.key));
        const QColor color = Theme::color(c.color);
        EXPECT_EQ(rating->palette().color(QPalette::WindowText), color);
        // The capsule fill has the text colour's RGB at about 15% alpha, so RGB and alpha are
        // compared separately.
        EXPECT_EQ(rating->fill().rgb(), color.rgb());
        EXPECT_NEAR(rating->fill().alphaF(), 0.15, 0.01);
    }
    Theme::apply(Appearance::light);
}

TEST(SafetyBadge, AnalysingShowsTheShimmeringDotWhateverTheRating)
{
    // All three ratings are tried, so the analysing state must hide the rating whatever it is.
    for (const Safety safety : {Safety::seguro, Safety::revisar, Safety::risco}) {
        SafetyBadge badge(safety, true);
        badge.show();
        EXPECT_FALSE(badge.ratingLabel()->isVisible());
        ASSERT_TRUE(badge.analyzingDot()->isVisible());
        EXPECT_TRUE(badge.analyzingDot()->isShimmering());
        // The dot is a fixed 10 by 10 square.
        EXPECT_EQ(badge.analyzingDot()->size(), QSize(10, 10));
        EXPECT_EQ(badge.analyzingLabel()->text(), Localization::text("safety.analyzing"));
        // Turning analysing off on the same badge must swap the dot back for the rating label.
        badge.setSafety(safety, false);
        EXPECT_TRUE(badge.ratingLabel()->isVisible());
        EXPECT_FALSE(badge.analyzingDot()->isVisible());
    }
}

TEST(Badges, BothModelBadgesLookTheSameAndChipsReadTheCatalog)
{
    AIBadge refined;
    AIDiscoveredBadge discovered;
    // The refined and discovered badges must match in text, accessible name, font and colour, so a
    // reader cannot tell them apart.
    EXPECT_EQ(refined.text(), discovered.text());
    EXPECT_EQ(refined.accessibleName(), discovered.accessibleName());
    EXPECT_EQ(refined.font(), discovered.font());
    EXPECT_EQ(refined.palette().color(QPalette::WindowText), discovered.palette().color(QPalette::WindowText));
    EXPECT_EQ(refined.text(), Localization::text("chip.localDetails"));
    EXPECT_EQ(refined.accessibleName(), Localization::text("a11y.localDetails"));
    EXPECT_EQ(refined.textFormat(), Qt::PlainText);

    // A count of zero, one and a larger number. Each chip text must come from the catalog function
    // and still contain the number itself.
    for (const qint64 count : {qint64(0), qint64(1), qint64(12)}) {
        AIRefiningChip chip(count);
        EXPECT_EQ(chip.text(), LocalizedStrings::chipAiRefining(count));
        EXPECT_TRUE(chip.text().contains(QString::number(count)));
    }
    AIRefiningChip chip(3);
    // setCount must rewrite the text of an existing chip, not only the text set in the
    // constructor.
    chip.setCount(4);
    EXPECT_EQ(chip.text(), LocalizedStrings::chipAiRefining(4));

    ScanReviewChip review;
    EXPECT_EQ(review.textLabel()->text(), Localization::text("chip.aiReviewing"));
    EXPECT_EQ(review.lineWidth(), 1);
}
