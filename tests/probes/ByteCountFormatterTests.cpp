/*
 * Checks how byte counts become text: fixed cases through formatters for two locales, the
 * process-wide shared formatter, locales with their own digits, and whether shown sizes and item
 * counts follow the shown language rather than the system locale. digitSystem backs the last test
 * by checking that each figure keeps to one set of digits.
 */
#include "probes/ByteCountFormatter.h"

#include "model/LocalizedStrings.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace vessa {
namespace {

// Units step by 1000, so 1000000 is "1 MB", but the unit is picked before rounding: 999999 stays
// in KB and rounds to "1,000 KB". KB shows no decimals, MB one and GB and TB up to two, trailing
// zeros dropped (1500000000 is "1.5 GB"). TB is the largest unit, so even qint64's limits end in
// TB. Ties round to even: 1500 and 2500 both give "2 KB", 1250000 gives "1.2 MB", and -1500 gives
// "-2 KB". Only English writes zero as "Zero KB".
TEST(ByteCountFormatter, WritesFileSizesInThousands)
{
    struct Case {
        qint64 bytes;
        const char* english;
        const char* portuguese;
    };
    const Case cases[] = {
        {0, "Zero KB", "0 KB"},
        {1, "0 KB", "0 KB"},
        {499, "0 KB", "0 KB"},
        {500, "0 KB", "0 KB"},  // halves go to the even neighbour
        {550, "1 KB", "1 KB"},
        {999, "1 KB", "1 KB"},
        {1000, "1 KB", "1 KB"},
        {1500, "2 KB", "2 KB"},
        {2500, "2 KB", "2 KB"},
        {11999, "12 KB", "12 KB"},
        {900000, "900 KB", "900 KB"},
        {999999, "1,000 KB", "1.000 KB"},
        {1000000, "1 MB", "1 MB"},
        {1250000, "1.2 MB", "1,2 MB"},
        {5500000, "5.5 MB", "5,5 MB"},
        {12345678, "12.3 MB", "12,3 MB"},
        {123456789, "123.5 MB", "123,5 MB"},
        {999900000, "999.9 MB", "999,9 MB"},
        {1000000000, "1 GB", "1 GB"},
        {1234567898, "1.23 GB", "1,23 GB"},
        {1500000000, "1.5 GB", "1,5 GB"},
        {12345678987, "12.35 GB", "12,35 GB"},
        {1000000000000, "1 TB", "1 TB"},
        {2340000000000, "2.34 TB", "2,34 TB"},
        {1500000000000000, "1,500 TB", "1.500 TB"},
        {std::numeric_limits<qint64>::max(), "9,223,372.04 TB", "9.223.372,04 TB"},
        {-1500, "-2 KB", "-2 KB"},
        {std::numeric_limits<qint64>::min(), "-9,223,372.04 TB", "-9.223.372,04 TB"},
    };
    // Two locales over the same cases show grouping and decimal marks swapping, "1,000" against
    // "1.000" and "1.2" against "1,2".
    const ByteCountFormatter english(QLocale(QLocale::English, QLocale::UnitedStates));
    const ByteCountFormatter portuguese(QLocale(QLocale::Portuguese, QLocale::Brazil));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(english.string(c.bytes), QString::fromUtf8(c.english));
        EXPECT_EQ(portuguese.string(c.bytes), QString::fromUtf8(c.portuguese));
    }
}

TEST(ByteCountFormatter, SharedFormatterIsOneObjectWithGroupedNumbers)
{
    // Equal addresses show every call returns the same object.
    EXPECT_EQ(&sharedByteCountFormatter(), &sharedByteCountFormatter());
    // The tests run in the C locale, which still groups thousands here.
    EXPECT_EQ(sharedByteCountFormatter().string(1234567898), "1.23 GB");
    EXPECT_EQ(sharedByteCountFormatter().string(999999), "1,000 KB");
}

TEST(ByteCountFormatter, WritesTheWholeFigureInTheLocalesDigits)
{
    // The expected texts are written as escapes so the locale's characters are exact; only the
    // unit stays in Latin letters.
    EXPECT_EQ(ByteCountFormatter(QLocale(QStringLiteral("ar_EG"))).string(65'550'000'000),
              QString::fromUtf8("\u0666\u0665\u066B\u0665\u0665 GB"));
    EXPECT_EQ(ByteCountFormatter(QLocale(QStringLiteral("fa_IR"))).string(17'600'000),
              QString::fromUtf8("\u06F1\u06F7\u066B\u06F6 MB"));
}

// The digit system every digit of text belongs to, or nothing when it mixes two.
std::optional<char32_t> digitSystem(const QString& text)
{
    std::optional<char32_t> zero;
    for (const char32_t c : text.toUcs4()) {
        const int value = QChar::digitValue(c);
        if (value < 0) continue;
        // A digit minus its value is the zero of its own system: '7' less 7 is '0', so two digits
        // agree only when their zeros match. toUcs4 gives whole code points, so characters outside
        // the basic plane are judged whole.
        const char32_t own = c - char32_t(value);
        if (zero && *zero != own) return std::nullopt;
        zero = own;
    }
    // A text with no digits also gives nothing, so the has_value check below would fail on it.
    return zero;
}

// Sizes and counts are written as the language the texts are shown in writes numbers, one digit
// system per figure, whatever the system's locale says; Arabic, Hindi, Persian and German
// systems show English texts here, and so English numbers.
TEST(ShownNumbers, FollowTheShownLanguageWhateverTheSystemLocale)
{
    struct Case {
        const char* locale;
        const char* language;  // LANGUAGE, or nothing
        const char* size;
        const char* smallSize;
        const char* count;
        const char* largeCount;
    };
    const Case cases[] = {
        {"en_US", nullptr, "65.55 GB", "17.6 MB", "4 items", "1,234 items"},
        {"pt_BR", nullptr, "65,55 GB", "17,6 MB", "4 itens", "1.234 itens"},
        {"ar_EG", "ar", "65.55 GB", "17.6 MB", "4 items", "1,234 items"},
        {"ar_EG", nullptr, "65.55 GB", "17.6 MB", "4 items", "1,234 items"},
        {"hi_IN", nullptr, "65.55 GB", "17.6 MB", "4 items", "1,234 items"},
        {"fa_IR", nullptr, "65.55 GB", "17.6 MB", "4 items", "1,234 items"},
        {"de_DE", nullptr, "65.55 GB", "17.6 MB", "4 items", "1,234 items"},
    };
    // Kept and restored after the loop, since setDefault changes the default locale for the whole
    // test process.
    const QLocale before;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + (c.language ? c.language : "-"));
        // A fresh environment object for each case; LANG carries the locale and the LC_ overrides
        // are removed so none can win over it.
        test::ScopedEnvironment env;
        env.set("LANG", std::string(c.locale) + ".UTF-8");
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC"}) env.unset(name);
        if (c.language) {
            env.set("LANGUAGE", c.language);
        } else {
            env.unset("LANGUAGE");
        }
        // Qt's default locale is set to the case's locale as well, yet every locale but pt_BR is
        // still expected to show English figures and words.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const QString texts[] = {
            sharedByteCountFormatter().string(65'550'000'000), sharedByteCountFormatter().string(17'600'000),
            LocalizedStrings::probeSubtitleItem(4), LocalizedStrings::probeSubtitleItem(1234)};
        const char* expected[] = {c.size, c.smallSize, c.count, c.largeCount};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(texts[i], QString::fromUtf8(expected[i]));
            // Besides matching, each text must keep all its digits in one digit system.
            EXPECT_TRUE(digitSystem(texts[i]).has_value()) << texts[i].toStdString();
        }
    }
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace vessa
