/*
 * Tests the theme's icon font mapping, icon tinting, digit widths, colour palette, appearance
 * choice, hierarchical text colours and brand gradient. To test damaged input, symbol-map and
 * palette files are written into a temporary home and loaded directly. Other tests read the
 * installed theme through Theme's static accessors. Theme::apply changes the application palette
 * for the whole process, so the tests that call it end by applying the light appearance again.
 */
#include "engine/StorageInventoryService.h"
#include "model/ConsultantCategory.h"
#include "model/Localization.h"
#include "platform/Locations.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/ColorPalette.h"
#include "platform/gui/Contrast.h"
#include "platform/gui/SymbolFont.h"
#include "probes/ProbeRegistry.h"
#include "ui/components/Theme.h"

#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QRawFont>
#include <gtest/gtest.h>

#include <set>

using namespace vessa;

namespace {

// Every symbol the views name themselves, beside the icons of the probes, categories and buckets.
const char* const viewSymbols[] = {
    "house",
    "trash",
    "square",
    "chevron.left",
    "minus.square.fill",
    "checkmark.square.fill",
    "sparkles",
    "chevron.right",
    "arrow.up.forward.square",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "xmark",
    "magnifyingglass",
    "arrow.clockwise",
    "gearshape",
    "arrow.triangle.2.circlepath",
    "info.circle",
    "envelope",
    "lock.shield",
    "apple.logo",
    "terminal",
};

// Collects every symbol name in use: the views' own list plus each probe group's icon, each
// category's icon and each storage bucket's icon.
std::set<QString> everySymbolName()
{
    std::set<QString> names(std::begin(viewSymbols), std::end(viewSymbols));
    for (const auto& [id, metadata] : ProbeRegistry::groupMetadataByID()) names.insert(metadata.icon);
    for (const auto& category : ConsultantCategory::table()) names.insert(category.icon);
    // Placeholder buckets for a made-up home give the bucket icons without any scanning. The
    // optional system bucket is asked for with a total of 1 << 40 bytes, and its icon is added
    // when one comes back.
    auto buckets = StorageInventoryService::placeholderBuckets(Locations(HomePlaces::at("/home/someone"), {}));
    if (auto system = StorageInventoryService::systemBucket(buckets, qint64(1) << 40)) buckets.push_back(*system);
    for (const auto& bucket : buckets) names.insert(bucket.icon);
    return names;
}

QString writeFile(const test::TempHome& home, const QString& name, const QByteArray& content)
{
    // Each call writes the named file in the temp home, replacing what an earlier case wrote
    // there, and returns the path for the loader.
    const QString path = home.path() + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

}  // namespace

TEST(Symbols, EveryNameTheViewsAndTheRegistryUseIsAGlyphOfTheIconFont)
{
    const SymbolFont& symbols = Theme::symbols();
    // Without the installed font nothing else here can hold, so the test stops.
    ASSERT_TRUE(symbols.hasFont()) << "the Material Icons font is not installed";
    const QRawFont raw = QRawFont::fromFont(symbols.font(24));
    ASSERT_TRUE(raw.isValid());
    // The raw font's family must be the symbol font's own, so the glyph checks below run against
    // that font and not a substitute.
    ASSERT_EQ(raw.familyName(), symbols.family());
    for (const QString& name : everySymbolName()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(symbols.knows(name));
        // Each name must map to a code point for which the font really has a glyph.
        EXPECT_TRUE(raw.supportsCharacter(uint(symbols.codePoint(name))));
    }
    // The fallback code point must exist in the font too, since unknown names are drawn with it.
    EXPECT_TRUE(raw.supportsCharacter(uint(symbols.fallbackCodePoint())));
}

TEST(Symbols, UnknownNamesAndDamagedMapsFallBackToOneGlyph)
{
    test::TempHome home;
    struct Case {
        const char* content;
        const char* name;
        char32_t expected;
    };
    // A known name reads its own code point, and an unknown one the file's fallback. Entries that
    // are not hex, the surrogate d800, a number, or 110000 (past the Unicode range) also give the
    // fallback. Without a fallback, or with text that is not JSON, the built-in 0xE8FD is used, as
    // it is for a missing file.
    const Case cases[] = {
        {R"({"fallback": "e000", "symbols": {"house": "e88a"}})", "house", 0xE88A},
        {R"({"fallback": "e000", "symbols": {"house": "e88a"}})", "no.such.symbol", 0xE000},
        {R"({"fallback": "e000", "symbols": {"a": "zz", "b": "d800", "c": 5, "d": "110000"}})", "a", 0xE000},
        {R"({"fallback": "e000", "symbols": {"b": "d800"}})", "b", 0xE000},
        {R"({"fallback": "e000", "symbols": {"d": "110000"}})", "d", 0xE000},
        {R"({"symbols": []})", "house", 0xE8FD},
        {"not json at all", "house", 0xE8FD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const SymbolFont symbols = SymbolFont::load(writeFile(home, "symbols.json", c.content), {});
        EXPECT_EQ(symbols.codePoint(c.name), c.expected);
        // Every glyph, fallback included, is a single UTF-16 unit.
        EXPECT_EQ(symbols.glyph(c.name).size(), 1);
    }
    EXPECT_EQ(SymbolFont::load(home.path() + "/missing.json", {}).codePoint("house"), char32_t(0xE8FD));
}

TEST(Symbols, SelectedIconIsDrawnInTheSelectedColour)
{
    // The second and third colours are checked below as the normal and selected tints; the fourth
    // is not checked here.
    const QIcon icon = Theme::symbols().icon("house", Qt::black, Qt::white, Qt::gray, 16);
    const auto darkestAndLightest = [](const QImage& image) {
        int darkest = 255, lightest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Pixels below alpha 200 are antialiased edges or background, and would blur the
                // darkest and lightest values.
                if (pixel.alpha() < 200) continue;
                darkest = qMin(darkest, qGray(pixel.rgb()));
                lightest = qMax(lightest, qGray(pixel.rgb()));
            }
        }
        // Returns the darkest and lightest grey among the opaque pixels. The starting values mean
        // an image with no opaque pixels gives (255, 0).
        return std::pair{darkest, lightest};
    };
    const auto normal = darkestAndLightest(icon.pixmap(16, QIcon::Normal).toImage());
    const auto selected = darkestAndLightest(icon.pixmap(16, QIcon::Selected).toImage());
    EXPECT_LT(normal.second, 60);    // opaque pixels of the normal glyph are black
    EXPECT_GT(selected.first, 200);  // and of the selected glyph white

    // The theme's icons take the highlighted-text colour (white) for selected rows.
    Theme::apply(Appearance::light);
    const QIcon themed = Theme::symbolIcon("house", Theme::accent(), 16);
    EXPECT_GT(darkestAndLightest(themed.pixmap(16, QIcon::Selected).toImage()).first, 200);
    // The normal glyph keeps the accent, whose grey stays under 200.
    EXPECT_LT(darkestAndLightest(themed.pixmap(16, QIcon::Normal).toImage()).second, 200);
}

TEST(ByteCounts, DigitsOfEveryTextStyleHaveEqualAdvances)
{
    // Each style in both weights must give every digit the advance of '0', so figures line up and
    // do not shift width as they change.
    for (const TextStyle style : {TextStyle::body, TextStyle::callout, TextStyle::caption, TextStyle::caption2}) {
        for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold}) {
            const QFontMetricsF metrics(Theme::font(style, weight));
            const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
            for (char digit = '1'; digit <= '9'; ++digit) {
                EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero)
                    << digit << " in " << metrics.height() << "px weight " << weight;
            }
        }
    }
}

TEST(Palette, LightAndDarkComeFromTheNamedColours)
{
    const ColorPalette& palette = Theme::palette();
    ASSERT_TRUE(palette.contains("VessaInk"));
    // Each named colour holds a separate light and dark value.
    EXPECT_EQ(palette.color("VessaAccentPurple", Appearance::light), QColor("#7A4DE0"));
    EXPECT_EQ(palette.color("VessaAccentPurple", Appearance::dark), QColor("#9D7BF0"));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QPalette qt = palette.applicationPalette(appearance);
        const bool dark = appearance == Appearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        EXPECT_EQ(qt.color(QPalette::WindowText), palette.color("VessaInk", appearance));
        // The accent, deepened where white text on it would not read.
        EXPECT_EQ(qt.color(QPalette::Highlight), Contrast::fillForWhiteText(palette.color("VessaAccentPurple", appearance)));
        // Deepening keeps the accent's hue, so only its lightness may change.
        EXPECT_EQ(qt.color(QPalette::Highlight).hslHue(), palette.color("VessaAccentPurple", appearance).hslHue());
        // The window and base are dark exactly when the appearance is dark.
        EXPECT_EQ(qt.color(QPalette::Window).lightnessF() < 0.5, dark);
        EXPECT_EQ(qt.color(QPalette::Base).lightnessF() < 0.5, dark);
        // Text stands out from the window it is drawn on.
        EXPECT_GT(std::abs(qt.color(QPalette::WindowText).lightnessF() - qt.color(QPalette::Window).lightnessF()), 0.7);
    }
}

TEST(Palette, DamagedFileGivesGreyInsteadOfInvisibleColours)
{
    test::TempHome home;
    // An empty file, a JSON array instead of an object, and an entry with a bad light value. The
    // last drops VessaInk entirely, even though its dark value is valid.
    const char* const contents[] = {"", "[1,2]", R"({"VessaInk": {"light": "nope", "dark": "#000000"}})"};
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        const ColorPalette palette = ColorPalette::fromFile(writeFile(home, "colors.json", content));
        EXPECT_FALSE(palette.contains("VessaInk"));
        // A missing colour reads as the mid grey 0x888888 rather than an invisible one.
        EXPECT_EQ(palette.color("VessaInk", Appearance::dark), QColor(0x88, 0x88, 0x88));
    }
}

TEST(Appearance, EnvironmentChoosesElseTheWindowColourDecides)
{
    struct Case {
        const char* variable;
        QColor window;
        Appearance expected;
    };
    // The variable is read after trimming and without regard to case, as " Dark " shows. An
    // unrecognized value such as "purple" leaves the choice to the window colour, so black gives
    // dark. When the variable is unset, a dark grey window gives dark and a light grey one gives
    // light.
    const Case cases[] = {
        {"dark", Qt::white, Appearance::dark},
        {"light", Qt::black, Appearance::light},
        {" Dark ", Qt::white, Appearance::dark},
        {nullptr, QColor(0x20, 0x20, 0x20), Appearance::dark},
        {nullptr, QColor(0xEE, 0xEE, 0xEE), Appearance::light},
        {"purple", Qt::black, Appearance::dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "(unset)");
        // Each case gets its own environment scope to set or clear VESSA_APPEARANCE.
        test::ScopedEnvironment env;
        if (c.variable) {
            env.set("VESSA_APPEARANCE", c.variable);
        } else {
            env.unset("VESSA_APPEARANCE");
        }
        EXPECT_EQ(preferredAppearance(c.window), c.expected);
    }
}

TEST(Theme, HierarchicalStylesAreTheInkColourAtFallingStrength)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        Theme::apply(appearance);
        const QColor ink = Theme::color(NamedColor::VessaInk);
        struct Case {
            Hierarchy level;
            double alpha;
        };
        // Each level is the ink colour at alphas 1.0, 0.64, 0.50 and 0.12, checked to within 0.01.
        for (const Case c : {Case{Hierarchy::primary, 1.0}, Case{Hierarchy::secondary, 0.64},
                             Case{Hierarchy::tertiary, 0.50}, Case{Hierarchy::quaternary, 0.12}}) {
            const QColor shown = Theme::hierarchical(c.level);
            EXPECT_EQ(shown.rgb(), ink.rgb());
            EXPECT_NEAR(shown.alphaF(), c.alpha, 0.01);
        }
        EXPECT_EQ(Theme::accent(), Theme::color(NamedColor::VessaAccentPurple));
        // Applying the theme also sets the application palette's window text to the ink colour.
        EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), ink);
    }
    // Back to light, so the tests after this one start from the light appearance.
    Theme::apply(Appearance::light);
}

TEST(Theme, BrandGradientRunsFromTheLeadingEdge)
{
    Theme::apply(Appearance::dark);
    // The gradient runs along the rect's vertical middle, at 20 + 40 / 2 = 40.
    const QRectF rect(10, 20, 100, 40);
    struct Case {
        Qt::LayoutDirection direction;
        QPointF start;
        QPointF end;
    };
    // Left to right it starts at the left edge, 10. Right to left it starts at the right edge, 110
    // = 10 + 100.
    for (const Case c : {Case{Qt::LeftToRight, {10, 40}, {110, 40}}, Case{Qt::RightToLeft, {110, 40}, {10, 40}}}) {
        const QLinearGradient gradient = Theme::brandGradient(rect, c.direction);
        EXPECT_EQ(gradient.start(), c.start);
        EXPECT_EQ(gradient.finalStop(), c.end);
        const QGradientStops stops = gradient.stops();
        ASSERT_EQ(stops.size(), 3);
        // Three stops from the leading edge: pink at 0, purple at 0.5 and cyan at 1.
        EXPECT_EQ(stops[0], QGradientStop(0.0, Theme::color(NamedColor::VessaAccentPink)));
        EXPECT_EQ(stops[1], QGradientStop(0.5, Theme::color(NamedColor::VessaAccentPurple)));
        EXPECT_EQ(stops[2], QGradientStop(1.0, Theme::color(NamedColor::VessaAccentCyan)));
    }
    Theme::apply(Appearance::light);
}
