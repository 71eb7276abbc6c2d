/*
 * Turns byte counts into texts in decimal units. string picks the largest unit the magnitude
 * reaches, rounds exactly in integers to that unit's fraction digits, and lays the figure out with
 * the locale's grouping, decimal point, sign and digits; sharedByteCountFormatter hands out one
 * English or one Brazilian Portuguese formatter.
 */
#include "probes/ByteCountFormatter.h"

#include "model/Localization.h"

namespace vessa {

namespace {

struct Unit {
    const char* name;
    quint64 size;
    int fractionDigits;
};

constexpr Unit units[] = {
    {"KB", 1'000ULL, 0},
    {"MB", 1'000'000ULL, 1},
    {"GB", 1'000'000'000ULL, 2},
    {"TB", 1'000'000'000'000ULL, 2},
};

quint64 powerOfTen(int exponent)
{
    quint64 value = 1;
    while (exponent-- > 0) value *= 10;
    return value;
}

// ASCII digits rewritten in the locale's digit system, so that the fraction matches the whole part.
QString localDigits(const QString& ascii, const QLocale& locale)
{
    const QString zero = locale.zeroDigit();
    if (zero == QLatin1String("0")) return ascii;
    const QList<uint> zeroPoint = zero.toUcs4();
    if (zeroPoint.size() != 1) return ascii;
    QString out;
    for (const QChar c : ascii) {
        const char32_t point = zeroPoint.front() + static_cast<char32_t>(c.digitValue());
        out += QString::fromUcs4(&point, 1);
    }
    return out;
}

}  // namespace

ByteCountFormatter::ByteCountFormatter(const QLocale& locale) : locale_(locale)
{
    locale_.setNumberOptions(locale_.numberOptions() & ~QLocale::OmitGroupSeparator);
}

QString ByteCountFormatter::string(qint64 bytes) const
{
    // "Zero" is an English word: other languages write the figure.
    const bool english = locale_.language() == QLocale::English || locale_.language() == QLocale::C;
    if (bytes == 0) return english ? QStringLiteral("Zero KB") : locale_.toString(0) + QStringLiteral(" KB");

    // Negating as unsigned keeps the lowest qint64 in range, whose positive value does not fit in
    // qint64.
    const quint64 magnitude = bytes < 0 ? 0 - static_cast<quint64>(bytes) : static_cast<quint64>(bytes);
    const Unit* unit = &units[0];
    for (const Unit& candidate : units) {
        // Units run smallest first, so the last one reached wins; magnitudes under 1000 keep KB.
        if (magnitude >= candidate.size) unit = &candidate;
    }

    // Exact decimal rounding, half to even, at the unit's fraction digits.
    const quint64 step = unit->size / powerOfTen(unit->fractionDigits);
    // For example 1,250,000 bytes in MB: step 100,000, scaled 12, remainder exactly half, 12 even
    // so it stays, giving 1.2 MB; 1,350,000 gives scaled 13, odd, rounded to 14, giving 1.4 MB.
    quint64 scaled = magnitude / step;
    const quint64 remainder = magnitude % step;
    if (remainder * 2 > step || (remainder * 2 == step && scaled % 2 == 1)) ++scaled;

    const quint64 fractionScale = powerOfTen(unit->fractionDigits);
    QString text = locale_.toString(scaled / fractionScale);
    QString fraction = QString::number(scaled % fractionScale).rightJustified(unit->fractionDigits, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    if (!fraction.isEmpty()) text += locale_.decimalPoint() + localDigits(fraction, locale_);
    if (bytes < 0) text.prepend(locale_.negativeSign());
    return text + QLatin1Char(' ') + QLatin1String(unit->name);
}

const ByteCountFormatter& sharedByteCountFormatter()
{
    static const ByteCountFormatter english{QLocale(QLocale::English, QLocale::UnitedStates)};
    static const ByteCountFormatter portuguese{QLocale(QLocale::Portuguese, QLocale::Brazil)};
    return Localization::numberLocale().language() == QLocale::Portuguese ? portuguese : english;
}

}  // namespace vessa
