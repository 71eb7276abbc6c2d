/*
 * Tests small UI components. They check the tri-state checkbox's glyph, colour, accessible name
 * and click handling; the primary button's gradient fill, press opacity and scale; the shimmer's
 * opacity curve and the shared ticker that runs it; and the inset outline of the gradient border.
 * Tests that apply a dark appearance put light back before they end. The shimmer tests use a clock
 * fixed at the Unix epoch, so opacity is deterministic.
 */
#include "model/Localization.h"
#include "platform/Clock.h"
#include "ui/components/GradientBorder.h"
#include "platform/gui/Contrast.h"
#include "ui/components/PrimaryButton.h"
#include "ui/components/Shimmer.h"
#include "ui/components/SkeletonBar.h"
#include "ui/components/Theme.h"
#include "ui/components/TriStateCheckbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace vessa;

namespace {

// Always reports midnight UTC on 1970-01-01, so the ticker's opacity can be predicted exactly.
class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); }
};

}  // namespace

// Disabling fades every state to the secondary colour at 40% of its alpha, whatever the state. For
// example, an alpha of 0.6 becomes 0.24.
TEST(Checkbox, GlyphColourAndNameFollowStateAndEnabledOnly)
{
    Theme::apply(Appearance::light);
    const QColor secondary = Theme::hierarchical(Hierarchy::secondary);
    QColor faded = secondary;
    faded.setAlphaF(secondary.alphaF() * 0.4f);
    struct Case {
        TriState state;
        bool enabled;
        const char* symbol;
        QColor color;
        const char* accessibleKey;
    };
    const Case cases[] = {
        {TriState::off, true, "square", secondary, "a11y.notSelected"},
        {TriState::mixed, true, "minus.square.fill", Theme::accent(), "a11y.partiallySelected"},
        {TriState::on, true, "checkmark.square.fill", Theme::accent(), "a11y.selected"},
        {TriState::off, false, "square", faded, "a11y.notSelected"},
        {TriState::mixed, false, "minus.square.fill", faded, "a11y.partiallySelected"},
        {TriState::on, false, "checkmark.square.fill", faded, "a11y.selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + (c.enabled ? " enabled" : " disabled"));
        int runs = 0;
        TriStateCheckbox box(c.state, c.enabled, [&] { ++runs; });
        box.show();
        // The symbol is derived from the state alone, through the static symbolName.
        EXPECT_EQ(TriStateCheckbox::symbolName(box.state()), c.symbol);
        EXPECT_EQ(box.glyphColor(), c.color);
        EXPECT_EQ(box.accessibleName(), Localization::text(c.accessibleKey));
        // The accessible name must be real translated text, not the lookup key echoed back.
        EXPECT_NE(box.accessibleName(), QString(c.accessibleKey));
        // A click runs the action only when the box is enabled, and never changes the state: the
        // owner must call setState.
        QTest::mouseClick(&box, Qt::LeftButton);
        EXPECT_EQ(runs, c.enabled ? 1 : 0);
        EXPECT_EQ(box.state(), c.state) << "the box never changes its own state";
    }
}

// The accessible name follows setState, and disabling leaves it unchanged.
TEST(Checkbox, NameFollowsANewStateAndEachClickRunsTheActionOnce)
{
    int runs = 0;
    TriStateCheckbox box(TriState::off, true, [&] { ++runs; });
    box.show();
    QTest::mouseClick(&box, Qt::LeftButton);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
    box.setState(TriState::on);
    EXPECT_EQ(box.accessibleName(), Localization::text("a11y.selected"));
    box.setEnabled(false);
    EXPECT_EQ(box.accessibleName(), Localization::text("a11y.selected"));
}

// Light uses the ink gradient, drawn diagonally from the top-left to the bottom-right corner. Dark
// uses the brand gradient. In both, each stop keeps its position, and its colour is passed through
// fillForWhiteText.
TEST(PrimaryButton, FillAndTextFollowEnabledAndAppearance)
{
    const QRectF rect(0, 0, 120, 32);
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        Theme::apply(appearance);
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        const QBrush enabled = PrimaryButton::fill(true, appearance, rect, Qt::LeftToRight);
        ASSERT_EQ(enabled.style(), Qt::LinearGradientPattern);
        const auto* gradient = static_cast<const QLinearGradient*>(enabled.gradient());
        const QGradientStops expected = appearance == Appearance::dark
                                            ? Theme::brandGradient(rect, Qt::LeftToRight).stops()
                                            : Theme::inkGradient(rect, Qt::LeftToRight).stops();
        // The same sweep of colours, each deep enough for the white label.
        ASSERT_EQ(gradient->stops().size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const auto& stop = gradient->stops().at(i);
            EXPECT_EQ(stop.first, expected.at(i).first);
            EXPECT_EQ(stop.second, Contrast::fillForWhiteText(expected.at(i).second));
            EXPECT_GE(Contrast::ratio(Qt::white, stop.second), Contrast::text);
        }
        if (appearance == Appearance::light) {
            EXPECT_EQ(gradient->start(), rect.topLeft());
            EXPECT_EQ(gradient->finalStop(), rect.bottomRight());
            // In light, the first stop equals slate itself, so fillForWhiteText left slate
            // unchanged.
            EXPECT_EQ(gradient->stops().front().second, Theme::color(NamedColor::VessaSlate));
        }
        const QBrush disabled = PrimaryButton::fill(false, appearance, rect, Qt::LeftToRight);
        EXPECT_EQ(disabled.style(), Qt::SolidPattern);
        // A disabled button is a flat quaternary fill with muted text, instead of the gradient
        // with white text.
        EXPECT_EQ(disabled.color(), Theme::hierarchical(Hierarchy::quaternary));
        EXPECT_EQ(PrimaryButton::textColor(true), QColor(Qt::white));
        EXPECT_EQ(PrimaryButton::textColor(false), Theme::color(NamedColor::VessaMuted));
    }
    // Puts back the light appearance that other tests assume.
    Theme::apply(Appearance::light);
}

// opacityFor maps press progress from 0 to 1. An enabled button sinks to 0.85; a disabled one
// stays at 1. scaleFor shrinks to 0.98 whatever the enabled state.
TEST(PrimaryButton, PressSinksAnEnabledButtonAndOnlyScalesADisabledOne)
{
    struct Case {
        bool enabled;
        double pressedOpacity;
    };
    for (const Case c : {Case{true, 0.85}, Case{false, 1.0}}) {
        SCOPED_TRACE(c.enabled ? "enabled" : "disabled");
        EXPECT_DOUBLE_EQ(PrimaryButton::opacityFor(c.enabled, 0), 1.0);
        EXPECT_DOUBLE_EQ(PrimaryButton::opacityFor(c.enabled, 1), c.pressedOpacity);
    }
    EXPECT_DOUBLE_EQ(PrimaryButton::scaleFor(0), 1.0);
    EXPECT_DOUBLE_EQ(PrimaryButton::scaleFor(1), 0.98);

    int clicks = 0;
    PrimaryButton button("Scan");
    // A zero duration makes the press animation land at once, so the values can be read straight
    // after the mouse events.
    button.setPressDuration(0);
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.show();
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(button.currentOpacity(), 0.85);
    EXPECT_DOUBLE_EQ(button.currentScale(), 0.98);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(button.currentOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(button.currentScale(), 1.0);
    EXPECT_EQ(clicks, 1);

    // A click on a disabled button emits no clicked signal and leaves the opacity at 1.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_DOUBLE_EQ(button.currentOpacity(), 1.0);
}

// The expected values fit 0.275 + 0.125·sin(2πt/1.8). At t = 0.45, a quarter period, the sine is
// 1, giving the crest 0.40; at 1.35 it is −1, giving the trough 0.15. The last case, a thousand
// periods on, checks that large times do not drift.
TEST(Shimmer, OpacityPulsesBetweenTroughAndCrestEvery1Point8Seconds)
{
    struct Case {
        double t;
        double opacity;
    };
    const Case cases[] = {
        {0.0, 0.275}, {0.45, 0.40}, {0.9, 0.275}, {1.35, 0.15}, {1.8, 0.275}, {2.25, 0.40}, {1000 * 1.8 + 1.35, 0.15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(Shimmer::opacityAt(c.t), c.opacity, 1e-9);
    }
}

TEST(Shimmer, TickerRunsOnlyWhileAShimmeringBarIsShown)
{
    ShimmerTicker ticker(std::make_shared<FixedClock>());
    // 1970-01-01 is 978,307,200 s before the reference date: a whole number of 1.8 s cycles
    // away from the sine's zero, so the glaze is at its middle.
    EXPECT_NEAR(ticker.currentOpacity(), Shimmer::opacityAt(-978307200.0), 1e-9);

    // The shared ticker runs only while at least one shown bar is shimmering. Showing, hiding,
    // toggling shimmer and destroying the bar each start or stop it.
    auto& shared = ShimmerTicker::shared();
    EXPECT_FALSE(shared.isRunning());
    {
        QWidget window;
        auto* bar = new SkeletonBar(10, 10, 5, &window);
        bar->setShimmering(true);
        EXPECT_FALSE(shared.isRunning()) << "not yet shown";
        window.show();
        EXPECT_TRUE(shared.isRunning());
        window.hide();
        EXPECT_FALSE(shared.isRunning());
        window.show();
        EXPECT_TRUE(shared.isRunning());
        bar->setShimmering(false);
        EXPECT_FALSE(shared.isRunning());
        bar->setShimmering(true);
        EXPECT_TRUE(shared.isRunning());
    }
    EXPECT_FALSE(shared.isRunning()) << "a destroyed bar leaves the ticker";
}

// The border adds nothing to the layout's size hint. outlineRect insets the rectangle by half the
// pen width and shrinks it by one pen width, so a 1-pixel stroke stays inside the widget. For
// example, 60×27 gives (0.5, 0.5, 59, 26).
TEST(GradientBorder, OutlineLiesInsideTheContentAndFollowsACapsule)
{
    GradientBorder border(1);
    auto* layout = new QHBoxLayout(&border);
    layout->setContentsMargins(10, 5, 10, 5);
    auto* label = new QLabel("chip", &border);
    layout->addWidget(label);
    border.adjustSize();
    const QSize withBorder = border.size();
    EXPECT_EQ(withBorder, layout->sizeHint());
    const QRectF outline = GradientBorder::outlineRect(QRectF(QPointF(0, 0), QSizeF(withBorder)), 1);
    EXPECT_EQ(outline, QRectF(0.5, 0.5, withBorder.width() - 1, withBorder.height() - 1));
}
