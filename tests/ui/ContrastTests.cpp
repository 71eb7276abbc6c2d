// Every text and glyph colour the theme draws, measured on every background it is drawn on,
// in both appearances; the edges of controls; and the filled buttons and control edges as they
// really paint.

#include "UiFakes.h"

#include "platform/gui/ColorPalette.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Contrast.h"
#include "ui/components/ApplicationStyle.h"
#include "ui/components/FilledButton.h"
#include "ui/components/Theme.h"
#include "ui/components/TriStateCheckbox.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace vessa;

namespace {

// Fixture parameterised by appearance: every TEST_P below runs once for each value given to
// INSTANTIATE_TEST_SUITE_P at the end of the file, under the names "light" and "dark".
class ThemeContrast : public ::testing::TestWithParam<Appearance> {
protected:
    // The appearance must be applied before any theme colour is read, because window(), base(),
    // Theme::color and the component colour getters all read whatever appearance is current.
    void SetUp() override { Theme::apply(GetParam()); }
    // Resets to light afterwards so a dark run does not carry over into the next test, which may
    // read the theme as it stands without applying one.
    void TearDown() override { Theme::apply(Appearance::light); }
};

// The plain window background for the current appearance. It is only meaningful after SetUp has
// applied an appearance.
QColor window()
{
    return Theme::palette().applicationPalette(Theme::appearance()).color(QPalette::Window);
}

// The fill of lists and text fields for the current appearance; the pairs below call it "list".
QColor base()
{
    return Theme::palette().applicationPalette(Theme::appearance()).color(QPalette::Base);
}

// The colour's own faint capsule, as badges draw behind their label.
QColor tintOf(NamedColor name)
{
    // Flattening the 15% tint onto the window gives the opaque colour a viewer actually sees
    // behind a badge label. The ratio is then measured against that colour, not against a
    // translucent one.
    QColor tint = Theme::color(name);
    tint.setAlphaF(0.15f);
    return Contrast::over(tint, window());
}

QColor named(NamedColor name)
{
    return Theme::color(name);
}

// Pins the ratio to the guideline formula. Black on white is the maximum, 21, and any colour on
// itself is 1. Grey 0x767676 on white lands just above 4.5, so a rounding or gamma slip in
// Contrast::ratio would show up here.
TEST(Contrast, MeasuresAsTheGuidelinesDo)
{
    EXPECT_NEAR(Contrast::ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Contrast::ratio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(Contrast::ratio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // A fully transparent colour composited over white leaves white, so over() weights the
    // foreground by its alpha.
    EXPECT_EQ(Contrast::over(QColor(0, 0, 0, 0), Qt::white), QColor(Qt::white));
    // fillForWhiteText must return a fill on which white reaches the body-text bar, without
    // shifting the hue of the colour it was given.
    const QColor deep = Contrast::fillForWhiteText(QColor(0xF0, 0x60, 0x60));
    EXPECT_GE(Contrast::ratio(Qt::white, deep), Contrast::text);
    EXPECT_EQ(deep.hslHue(), QColor(0xF0, 0x60, 0x60).hslHue());
}

// Each row names a foreground, the background it is drawn on and the bar it must clear. Body text
// must reach Contrast::text; glyphs, focus rings and control edges must reach the lower
// Contrast::largeText.
TEST_P(ThemeContrast, EveryTextAndGlyphColourReadsOnItsBackground)
{
    struct Pair {
        const char* what;
        std::function<QColor()> foreground;
        std::function<QColor()> background;
        double minimum;
    };
    using F = std::function<QColor()>;
    const F ink = [] { return named(NamedColor::VessaInk); };
    const F secondary = [] { return Theme::hierarchical(Hierarchy::secondary); };
    const F tertiary = [] { return Theme::hierarchical(Hierarchy::tertiary); };
    const F edge = [] { return ApplicationStyle::boundaryColor(); };
    // Colours are given as functions and called inside the loop, so each one is read from the
    // theme as applied for the current run.
    const Pair pairs[] = {
        {"ink on window", ink, window, Contrast::text},
        {"ink on list", ink, base, Contrast::text},
        {"slate on window", [] { return named(NamedColor::VessaSlate); }, window, Contrast::text},
        {"muted on window", [] { return named(NamedColor::VessaMuted); }, window, Contrast::text},
        {"muted on list", [] { return named(NamedColor::VessaMuted); }, base, Contrast::text},
        {"muted light on window", [] { return named(NamedColor::VessaMutedLight); }, window, Contrast::text},
        {"muted light on list", [] { return named(NamedColor::VessaMutedLight); }, base, Contrast::text},
        {"secondary on window", secondary, window, Contrast::text},
        {"secondary on list", secondary, base, Contrast::text},
        {"secondary on a banner", secondary,
         [] {
             // A banner is the quaternary colour at 55% of its own alpha, flattened onto the
             // window. For example, a quaternary alpha of 0.2 gives a banner alpha of 0.11.
             QColor banner = Theme::hierarchical(Hierarchy::quaternary);
             banner.setAlphaF(banner.alphaF() * 0.55f);
             return Contrast::over(banner, window());
         },
         Contrast::text},
        {"tertiary glyph on window", tertiary, window, Contrast::largeText},
        {"accent on window", [] { return Theme::accent(); }, window, Contrast::text},
        {"pink on window", [] { return named(NamedColor::VessaAccentPink); }, window, Contrast::text},
        {"cyan on window", [] { return named(NamedColor::VessaAccentCyan); }, window, Contrast::text},
        {"destructive on window", [] { return named(NamedColor::VessaDestructive); }, window, Contrast::text},
        {"warning on window", [] { return named(NamedColor::VessaWarning); }, window, Contrast::text},
        {"safe badge", [] { return named(NamedColor::VessaAccentGreen); },
         [] { return tintOf(NamedColor::VessaAccentGreen); }, Contrast::text},
        {"review badge", [] { return named(NamedColor::VessaWarning); },
         [] { return tintOf(NamedColor::VessaWarning); }, Contrast::text},
        {"risk badge", [] { return named(NamedColor::VessaDestructive); },
         [] { return tintOf(NamedColor::VessaDestructive); }, Contrast::text},
        {"selected row", [] { return QColor(Qt::white); },
         [] { return Theme::palette().applicationPalette(Theme::appearance()).color(QPalette::Highlight); },
         Contrast::text},
        {"placeholder in a field", [] { return QApplication::palette().color(QPalette::PlaceholderText); }, base,
         Contrast::text},
        {"focus ring on window", [] { return FilledButton::focusRingColor(); }, window, Contrast::largeText},
        // The edges of controls: what tells a control from what it sits on.
        {"unticked checkbox on window", [] { return TriStateCheckbox::glyphColor(TriState::off, true); }, window,
         Contrast::largeText},
        {"unticked checkbox on list", [] { return TriStateCheckbox::glyphColor(TriState::off, true); }, base,
         Contrast::largeText},
        {"ticked checkbox on window", [] { return TriStateCheckbox::glyphColor(TriState::on, true); }, window,
         Contrast::largeText},
        {"text field edge on window", edge, window, Contrast::largeText},
        {"text field edge on its own fill", edge, base, Contrast::largeText},
        {"search field edge on the toolbar", edge, window, Contrast::largeText},
        {"button edge on window", edge, window, Contrast::largeText},
        {"button edge on a list", edge, base, Contrast::largeText},
        {"slider track on window", edge, window, Contrast::largeText},
        // The handle is ringed in the window's colour where it crosses the track.
        {"slider handle on window", [] { return Theme::accent(); }, window, Contrast::largeText},
    };
    // SCOPED_TRACE tags any failure with the row's name, so a failing row can be told apart from
    // the others.
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.what);
        const QColor background = pair.background();
        // The foreground is flattened onto its background first, because hierarchical and tinted
        // colours can be translucent. The ratio then compares the two colours that actually reach
        // the screen.
        const QColor foreground = Contrast::over(pair.foreground(), background);
        // On failure, both hex colours are printed after the expectation.
        EXPECT_GE(Contrast::ratio(foreground, background), pair.minimum)
            << foreground.name().toStdString() << " on " << background.name().toStdString();
    }
}

// First checks the colours FilledButton reports, then grabs a real button and checks that the same
// colours are what it paints.
TEST_P(ThemeContrast, FilledButtonsPaintTheirOwnFillInEveryState)
{
    using Role = FilledButton::Role;
    using State = FilledButton::State;
    // The ratio loop covers both roles in the three interactive states. The disabled state is only
    // checked further down, for its painted fill.
    for (const Role role : {Role::primary, Role::destructive}) {
        for (const State state : {State::normal, State::hovered, State::pressed}) {
            SCOPED_TRACE(testing::Message() << int(role) << " " << int(state));
            EXPECT_GE(Contrast::ratio(FilledButton::textColor(state), FilledButton::fillColor(role, state)),
                      Contrast::text);
        }
        // The fill keeps the colour's hue: purple stays purple, red stays red.
        const QColor own =
            Theme::color(role == Role::primary ? NamedColor::VessaAccentPurple : NamedColor::VessaDestructive);
        // The fill may be darkened for the white label, but its hue must stay within 2 degrees of
        // the role's named colour.
        EXPECT_NEAR(FilledButton::fillColor(role, State::normal).hslHue(), own.hslHue(), 2);
    }

    // What reaches the screen is that fill, not the style's gradient: the pixel just inside
    // the left end of the fill, clear of the label, in each state the button can be put in.
    QWidget window;
    // The window is shown so that grab() paints through the real style rather than an unpolished
    // widget.
    window.resize(300, 80);
    auto* button = new FilledButton(Role::destructive, QStringLiteral("Delete"), &window);
    button->resize(button->sizeHint());
    window.show();
    // Samples 8 pixels in from the left edge at half the height: inside the fill, but left of the
    // label's text.
    const auto fillPixel = [&] {
        const QImage image = button->grab().toImage();
        return QColor(image.pixel(8, image.height() / 2));
    };
    // Allows up to 2 levels per channel, to absorb rounding during painting. Alpha is not
    // compared.
    const auto close = [](const QColor& a, const QColor& b) {
        return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(close(fillPixel(), FilledButton::fillColor(Role::destructive, State::normal)));
    // setDown puts the button into its pressed state without any mouse event. The next line
    // confirms that state() maps it to State::pressed.
    button->setDown(true);
    EXPECT_EQ(button->state(), State::pressed);
    EXPECT_TRUE(close(fillPixel(), FilledButton::fillColor(Role::destructive, State::pressed)));
    button->setDown(false);
    // Releases the button before disabling it, so the disabled pixel is not taken while the button
    // is still down.
    button->setEnabled(false);
    EXPECT_TRUE(close(fillPixel(), FilledButton::fillColor(Role::destructive, State::disabled)));
    button->setEnabled(true);

    // Keyboard focus draws a ring in the accent around the fill.
    QApplication::setActiveWindow(&window);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = button->grab().toImage();
    // The ring shows in the top row at the centre, while the pixel 8 in from the left is still the
    // normal fill. So the ring sits around the fill without covering its interior.
    EXPECT_TRUE(close(QColor(focused.pixel(focused.width() / 2, 0)), FilledButton::focusRingColor()));
    EXPECT_TRUE(close(QColor(focused.pixel(8, focused.height() / 2)),
                      FilledButton::fillColor(Role::destructive, State::normal)));
}

// The strongest contrast any pixel of area shows against background: an edge drawn in a colour
// that reaches 3:1 has at least one pixel that does.
double strongestContrast(QWidget& widget, const QRect& area, const QColor& background)
{
    const QImage image = widget.grab().toImage();
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, Contrast::ratio(QColor(image.pixel(x, y)), background));
        }
    }
    return strongest;
}

// What reaches the screen: the settings' own checkboxes, sliders and button, and a text field,
// each against the window it sits on.
TEST_P(ThemeContrast, ControlEdgesShowOnScreen)
{
    // The settings window is built from the test fakes and a real UserDefaults. The two empty
    // braces fill its remaining dependencies.
    test::FakeUpdater updater;
    updater.canCheck = true;
    test::FakeNotifications notifications;
    UserDefaults defaults;
    SettingsWindow settings({updater, notifications, defaults, {}, {}});
    settings.show();
    const QColor background = window();
    int checked = 0;
    // Each tab is shown and events processed so its controls are laid out. Controls on the hidden
    // tab fail isVisible() and are skipped.
    for (const auto tab : {SettingsWindow::Tab::general, SettingsWindow::Tab::updates}) {
        settings.showTab(tab);
        QApplication::processEvents();
        for (QCheckBox* box : settings.findChildren<QCheckBox*>()) {
            if (!box->isVisible()) continue;
            SCOPED_TRACE(box->text().toStdString());
            // The box is unticked so the indicator shows only its outline, the faintest of its
            // glyphs, rather than a filled accent square.
            box->setChecked(false);
            QStyleOptionButton option;
            option.initFrom(box);
            // The indicator rectangle comes from the box's own style, so the measured area follows
            // whatever style the application installs.
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            EXPECT_GE(strongestContrast(*box, indicator, background), Contrast::largeText);
            ++checked;
        }
        for (QSlider* slider : settings.findChildren<QSlider*>()) {
            if (!slider->isVisible()) continue;
            SCOPED_TRACE(slider->objectName().toStdString());
            EXPECT_GE(strongestContrast(*slider, slider->rect(), background), Contrast::largeText);
            ++checked;
        }
        for (QPushButton* button : settings.findChildren<QPushButton*>()) {
            // Flat buttons draw no edge, so they are left out.
            if (!button->isVisible() || button->isFlat()) continue;
            SCOPED_TRACE(button->text().toStdString());
            // The leading edge only, clear of the label.
            const QRect edge(0, button->height() / 2 - 2, 3, 4);
            EXPECT_GE(strongestContrast(*button, edge, background), Contrast::largeText);
            ++checked;
        }
    }
    // At least five controls must be measured across both tabs, so a failed search for controls
    // cannot pass silently.
    EXPECT_GE(checked, 5);

    QWidget holder;
    holder.resize(300, 60);
    auto* field = new QLineEdit(&holder);
    field->setGeometry(10, 10, 200, field->sizeHint().height());
    holder.show();
    // The field's top two rows are measured against the window colour, which is what its holder
    // paints behind it.
    const QRect top(0, 0, field->width(), 2);
    EXPECT_GE(strongestContrast(*field, top, background), Contrast::largeText);
}

// A scroll bar is the one sign that a text goes on below: its handle's edge stands off the
// groove it slides in.
TEST_P(ThemeContrast, ScrollBarHandlesShowOnScreen)
{
    QWidget holder;
    holder.resize(60, 320);
    // With a range of 0–1000, a page step of 200 and the value at 0, the handle sits at the top of
    // a 300-pixel bar. That leaves groove below it, which the ASSERT after the rectangle lookup
    // insists on.
    auto* bar = new QScrollBar(Qt::Vertical, &holder);
    bar->setRange(0, 1000);
    bar->setPageStep(200);
    bar->setGeometry(10, 10, bar->sizeHint().width(), 300);
    holder.show();
    // Processing events lets the geometry and style settle before the handle rectangle is asked
    // for.
    QApplication::processEvents();
    // initFrom does not copy the range, position or steps, so they are copied from the bar by
    // hand. Otherwise subControlRect would place the handle from default values.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.subControls = QStyle::SC_All;
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_TRUE(handle.isValid());
    ASSERT_LT(handle.bottom() + 6, bar->height()) << "no groove below the handle to measure against";
    // The groove just below the handle, and the handle's lower edge against it.
    const QImage image = bar->grab().toImage();
    // The groove colour is sampled 5 pixels below the handle, on its centre column, and serves as
    // the background for the edge.
    const QColor groove(image.pixel(handle.center().x(), handle.bottom() + 5));
    // A 3×4 patch spanning rows bottom-2 to bottom+1, which straddles the handle's lower edge and
    // the groove.
    const QRect edge(handle.center().x() - 1, handle.bottom() - 2, 3, 4);
    EXPECT_GE(strongestContrast(*bar, edge, groove), Contrast::largeText);
}

INSTANTIATE_TEST_SUITE_P(BothAppearances, ThemeContrast, ::testing::Values(Appearance::light, Appearance::dark),
                         [](const auto& info) { return info.param == Appearance::light ? "light" : "dark"; });

}  // namespace
