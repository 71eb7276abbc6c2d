#include "probes/ByteCountFormatter.h"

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

}  // namespace

ByteCountFormatter::ByteCountFormatter(const QLocale& locale) : locale_(locale)
{
    locale_.setNumberOptions(locale_.numberOptions() & ~QLocale::OmitGroupSeparator);
}

QString ByteCountFormatter::string(qint64 bytes) const
{
    // "Zero" is an English word: other languages write the figure.
    const bool english = locale_.language() == QLocale::English || locale_.language() == QLocale::C;
    if (bytes == 0) return english ? QStringLiteral("Zero KB") : QStringLiteral("0 KB");

    const quint64 magnitude = bytes < 0 ? 0 - static_cast<quint64>(bytes) : static_cast<quint64>(bytes);
    const Unit* unit = &units[0];
    for (const Unit& candidate : units) {
        if (magnitude >= candidate.size) unit = &candidate;
    }

    // Exact decimal rounding, half to even, at the unit's fraction digits.
    const quint64 step = unit->size / powerOfTen(unit->fractionDigits);
    quint64 scaled = magnitude / step;
    const quint64 remainder = magnitude % step;
    if (remainder * 2 > step || (remainder * 2 == step && scaled % 2 == 1)) ++scaled;

    const quint64 fractionScale = powerOfTen(unit->fractionDigits);
    QString text = locale_.toString(scaled / fractionScale);
    QString fraction = QString::number(scaled % fractionScale).rightJustified(unit->fractionDigits, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    if (!fraction.isEmpty()) text += locale_.decimalPoint() + fraction;
    if (bytes < 0) text.prepend(locale_.negativeSign());
    return text + QLatin1Char(' ') + QLatin1String(unit->name);
}

const ByteCountFormatter& sharedByteCountFormatter()
{
    static const ByteCountFormatter formatter;
    return formatter;
}

}  // namespace vessa
