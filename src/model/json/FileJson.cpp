/*
 * Checks and converts the JSON values our files read, and writes their compact text either from a
 * finished nlohmann document or value by value through CompactWriter. Both writers escape "/" as
 * "\/", so the two paths give the same bytes for the same content. CompactWriter keeps one flag
 * per open container and a flag for a key just written, and separate() reads them to decide where
 * commas go. Each begin call must be matched by its end call before take().
 */
#include "model/json/FileJson.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vessa::FileJson {

std::optional<qint64> wholeNumber(const nlohmann::ordered_json& value)
{
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
        return static_cast<qint64>(raw);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bound sits just below 2^63 (about 9.22e18), so the cast cannot overflow; a value
        // such as 12.0 passes and 12.5 does not.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.2e18) {
            return static_cast<qint64>(number);
        }
    }
    return std::nullopt;
}

std::optional<quint64> wholeUnsigned(const nlohmann::ordered_json& value)
{
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0) return std::nullopt;
        return static_cast<quint64>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Just below 2^64 (about 1.845e19), which keeps the cast in range; a negative zero passes
        // as 0.
        if (std::isfinite(number) && std::trunc(number) == number && number >= 0 && number < 1.8e19) {
            return static_cast<quint64>(number);
        }
    }
    return std::nullopt;
}

bool fits(const QString& text, qsizetype largest)
{
    // A UTF-16 unit takes one to three bytes of UTF-8 (a pair of them, four).
    if (text.size() > largest) return false;
    // Skips the UTF-8 conversion when even three bytes per unit fit: 1000 units against 4096 bytes
    // gives 3000, so the answer is true without encoding.
    if (text.size() * 3 <= largest) return true;
    return text.toUtf8().size() <= largest;
}

std::optional<QByteArray> compactBytes(const nlohmann::ordered_json& json)
{
    std::string text;
    try {
        // dump() throws when a string holds invalid UTF-8, which becomes no result rather than an
        // exception.
        text = json.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // Compact JSON has "/" only inside strings.
    QByteArray bytes = QByteArray::fromStdString(text);
    // Matches the escaping CompactWriter::quoted applies.
    bytes.replace("/", "\\/");
    return bytes;
}

void CompactWriter::separate()
{
    // A value right after its key takes no comma.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // A top-level value has no container and so no comma.
    if (empty_.empty()) return;
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
}

void CompactWriter::beginObject()
{
    separate();
    out_ += '{';
    empty_.push_back(true);
}

void CompactWriter::endObject()
{
    out_ += '}';
    empty_.pop_back();
}

void CompactWriter::beginArray()
{
    separate();
    out_ += '[';
    empty_.push_back(true);
}

void CompactWriter::endArray()
{
    out_ += ']';
    empty_.pop_back();
}

void CompactWriter::key(std::string_view name)
{
    // Keys get the same separation as values; afterKey_ then stops the value from adding a second
    // comma.
    separate();
    quoted(QByteArray(name.data(), qsizetype(name.size())));
    out_ += ':';
    afterKey_ = true;
}

void CompactWriter::string(const QString& text)
{
    separate();
    quoted(text.toUtf8());
}

void CompactWriter::number(qint64 value)
{
    separate();
    out_ += QByteArray::number(value);
}

void CompactWriter::unsignedNumber(quint64 value)
{
    separate();
    out_ += QByteArray::number(value);
}

void CompactWriter::boolean(bool value)
{
    separate();
    out_ += value ? "true" : "false";
}

void CompactWriter::field(std::string_view name, const QString& text)
{
    key(name);
    string(text);
}

void CompactWriter::field(std::string_view name, qint64 value)
{
    key(name);
    number(value);
}

void CompactWriter::field(std::string_view name, bool value)
{
    key(name);
    boolean(value);
}

void CompactWriter::quoted(const QByteArray& utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    for (const char c : utf8) {
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '/': out_ += "\\/"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out_ += "\\u00";
                    out_ += hex[(c >> 4) & 0xf];
                    out_ += hex[c & 0xf];
                } else {
                    out_ += c;
                }
        }
    }
    out_ += '"';
}

}  // namespace vessa::FileJson
