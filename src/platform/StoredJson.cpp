/*
 * Reads stored JSON within limits. parse runs the JSON library's callback parser over GuardedInput
 * iterators, which throw Refused when a token outgrows longestToken. Walker throws Refused for
 * containers nested deeper than the depth limit. It also keeps the key path in Position and passes
 * each event to the Handler's keepKey, value and finished callbacks. A refusal or a discarded
 * result becomes nothing. members checks a top-level object with its own grammar checker,
 * Document, and keeps each entry's raw bytes. It then parses every value on its own, so an entry
 * that cannot be parsed does not cost the others. flag reads a boolean stored as true, false, 0 or
 * 1.
 */
#include "platform/StoredJson.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <unordered_map>

namespace vessa::StoredJson {
namespace {

// keyAt returns a reference, so the answer for a level without a key needs an object that outlives
// the call.
const std::string noKey;

// Hands the bytes to the parser one by one and throws Refused once a token (a text, a number,
// a run of spaces) grows past the limit. The parser keeps two copies of the token it reads and
// hands over a third; none of them then grows past the limit.
class GuardedInput {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    GuardedInput(const char* at, qsizetype longestToken) : at_(at), longest_(longestToken) {}

    reference operator*() const { return *at_; }
    GuardedInput& operator++()
    {
        // The byte is taken before any test, so every byte handed to the parser is counted in some
        // run or ends one.
        const char c = *at_++;
        // Inside a text only the closing quote resets the count: brackets and commas there count,
        // and an escaped quote does not end the text.
        if (inText_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                inText_ = false;
                run_ = 0;
                return *this;
            }
        } else if (c == '"') {
            inText_ = true;
            run_ = 0;
            return *this;
        } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',') {
            run_ = 0;
            return *this;
        }
        // Throwing unwinds out of the parser at once; parse catches Refused and returns nothing.
        if (++run_ > longest_) throw Refused{};
        return *this;
    }
    // Only the place is compared, so the end iterator matches once at_ reaches the last byte,
    // whatever the scanning state.
    friend bool operator==(const GuardedInput& a, const GuardedInput& b) { return a.at_ == b.at_; }

private:
    const char* at_;
    qsizetype longest_;
    qsizetype run_ = 0;
    bool inText_ = false;
    bool escaped_ = false;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Writes a code point as one to four UTF-8 bytes. For example, 0xE9 gives C3 A9. Lone surrogates
// from escape also take the three-byte form.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Checks a whole document against the JSON grammar, with an explicit stack in place of
// recursion, and finds where each entry of the top-level object begins and ends. Every step is
// bounded by the end of the bytes.
class Document {
public:
    // Holds a reference, so bytes must outlive the Document.
    explicit Document(const QByteArray& bytes) : bytes_(bytes)
    {
        // The parser skips a byte order mark at the start.
        if (bytes_.startsWith("\xEF\xBB\xBF")) at_ = 3;
    }

    qsizetype at() const { return at_; }
    bool atEnd() const { return at_ >= bytes_.size(); }

    void skipSpaces()
    {
        while (at_ < bytes_.size() && isSpace(bytes_[at_])) ++at_;
    }
    // Consumes the byte only when it matches, so callers can try several characters in turn.
    bool take(char c)
    {
        if (at_ >= bytes_.size() || bytes_[at_] != c) return false;
        ++at_;
        return true;
    }

    // A text, decoded into decoded when given.
    bool text(std::string* decoded)
    {
        // Fails on a control byte below 0x20, on malformed UTF-8, or on reaching the end without a
        // closing quote.
        if (!take('"')) return false;
        while (at_ < bytes_.size()) {
            const auto c = static_cast<unsigned char>(bytes_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escape(decoded)) return false;
            } else if (c < 0x80) {
                if (decoded) *decoded += char(c);
                ++at_;
            } else if (!utf8(decoded)) {
                return false;
            }
        }
        return false;
    }

    // One value, however deep: the containers open around the value being read are kept on a
    // stack of their own.
    bool value()
    {
        // open holds '{' or '[' for each container not yet closed, innermost last. While the 1 in
        // [{"a":[1 is read, it holds "[{[".
        std::string open;
        for (;;) {
            skipSpaces();
            if (take('{') || take('[')) {
                const char kind = bytes_[at_ - 1];
                skipSpaces();
                // An empty container is a complete value and goes straight to the after-value
                // loop.
                if (!take(kind == '{' ? '}' : ']')) {
                    open += kind;
                    // The first key of a new object is read here, so the loop's next turn reads
                    // its value.
                    if (kind == '{' && !memberKey()) return false;
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a value: the next one in its container, or the containers it closes.
            for (;;) {
                // With no container open, the value is complete, and any bytes after it are left
                // to the caller.
                if (open.empty()) return true;
                skipSpaces();
                if (take(',')) {
                    if (open.back() == '{' && !memberKey()) return false;
                    break;
                }
                // Anything but a comma or the matching closer fails, so [1} is refused. [1,] is
                // refused too, because scalar fails on ']'.
                if (!take(open.back() == '{' ? '}' : ']')) return false;
                open.pop_back();
            }
        }
    }

private:
    bool memberKey()
    {
        skipSpaces();
        if (!text(nullptr)) return false;
        skipSpaces();
        return take(':');
    }

    bool scalar()
    {
        if (at_ >= bytes_.size()) return false;
        const char c = bytes_[at_];
        if (c == '"') return text(nullptr);
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        // The words match as prefixes, so "trueX" takes "true", and the X then fails wherever the
        // caller expects a separator.
        for (const char* word : {"true", "false", "null"}) {
            if (follows(word)) {
                at_ += qsizetype(std::strlen(word));
                return true;
            }
        }
        return false;
    }

    bool follows(const char* word) const
    {
        const auto length = qsizetype(std::strlen(word));
        return bytes_.size() - at_ >= length && std::memcmp(bytes_.constData() + at_, word, std::size_t(length)) == 0;
    }

    bool digits()
    {
        const qsizetype start = at_;
        while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') ++at_;
        return at_ > start;
    }

    // Any number the grammar allows, whatever its range.
    bool number()
    {
        take('-');
        // A leading 0 ends the integer part, so in "01" the 1 is left over and fails in its
        // context. "-", "1." and "1e" fail, while "-0.5e+3" passes.
        if (!take('0') && !digits()) return false;
        if (take('.') && !digits()) return false;
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return true;
    }

    std::optional<std::uint32_t> hexUnit()
    {
        // Consumes the four digits only when all of them are hexadecimal.
        if (at_ + 4 > bytes_.size()) return std::nullopt;
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = bytes_[at_ + i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            unit = unit * 16 + std::uint32_t(digit);
        }
        at_ += 4;
        return unit;
    }

    bool escape(std::string* decoded)
    {
        ++at_;
        if (at_ >= bytes_.size()) return false;
        const char c = bytes_[at_++];
        static constexpr char simple[] = "\"\\/bfnrt";
        static constexpr char meant[] = "\"\\/\b\f\n\r\t";
        // strchr would find the terminator when c is '\0', hence the extra test. The place in
        // simple picks the same place in meant: 'n' maps to '\n'.
        if (const char* found = std::strchr(simple, c); found != nullptr && c != '\0') {
            if (decoded) *decoded += meant[found - simple];
            return true;
        }
        if (c != 'u') return false;
        const auto unit = hexUnit();
        if (!unit) return false;
        std::uint32_t code = *unit;
        // A high surrogate followed by a low one is one character; alone, either is carried as
        // the code it names. Both are JSON.
        if (code >= 0xD800 && code <= 0xDBFF && follows("\\u")) {
            const qsizetype mark = at_;
            at_ += 2;
            const auto low = hexUnit();
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            } else {
                at_ = mark;
            }
        }
        if (decoded) appendUtf8(*decoded, code);
        return true;
    }

    // One character of more than a byte, well formed: no overlong form, no surrogate, nothing
    // past U+10FFFF.
    bool utf8(std::string* decoded)
    {
        const auto lead = static_cast<unsigned char>(bytes_[at_]);
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1, which could only start overlong forms, are refused. Leads past F4 are refused
        // as well.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // Only the second byte gets a narrowed range: E0 needs at least A0, ED at most 9F, F0
            // at least 90, and F4 at most 8F.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the bytes fails.
        if (at_ + length > bytes_.size()) return false;
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes_[at_ + i]);
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return false;
        }
        if (decoded) decoded->append(bytes_.constData() + at_, std::size_t(length));
        at_ += length;
        return true;
    }

    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

}  // namespace

const std::string& Position::keyAt(std::size_t level) const
{
    // A level deeper than any key recorded gives the empty noKey.
    return level < keys_.size() ? keys_[level] : noKey;
}

// Keeps the position current from the parser's events and asks the handler what to keep.
struct Walker {
    const Handler* handler;
    int maxDepth;
    Position position;

    bool operator()(int depth, Json::parse_event_t event, Json& parsed)
    {
        const auto level = static_cast<std::size_t>(depth);
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                // Refused before the container is built: the cost stays bounded by the limit.
                if (depth >= maxDepth) throw Refused{};
                // Resizing also drops entries left deeper by an earlier sibling, so a closed
                // branch's keys do not linger in position.
                position.arrays_.resize(level + 1);
                position.keys_.resize(level + 1);
                position.arrays_[level] = event == Json::parse_event_t::array_start;
                return true;
            case Json::parse_event_t::key: {
                // A key at depth d is stored at keys_[d - 1]; a key reported at depth 0 is passed
                // on without being recorded.
                if (level == 0) return true;
                std::string key = parsed.get<std::string>();
                // keepKey is asked before the key is stored, so position still shows the earlier
                // key at that level. If keepKey returns false, the parser drops that member.
                const bool keep = !handler || !handler->keepKey || handler->keepKey(position, level - 1, key);
                position.keys_[level - 1] = std::move(key);
                return keep;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!handler || !handler->finished) return true;
                // The handler's answer decides whether the finished container is kept.
                return handler->finished(position, level, parsed);
            case Json::parse_event_t::value:
                if (!handler || !handler->value) return true;
                return handler->value(position, level, parsed);
        }
        return true;
    }
};

std::optional<Json> parse(const QByteArray& bytes, const Handler& handler, Limits limits)
{
    Walker walker{&handler, limits.depth, {}};
    try {
        // With exceptions turned off, a syntax error gives a discarded value instead of throwing,
        // so only Refused from the guard or the walker is thrown. A top-level value that the
        // callbacks discard is reported the same way.
        Json json = Json::parse(
            GuardedInput(bytes.constBegin(), limits.longestToken), GuardedInput(bytes.constEnd(), limits.longestToken),
            [&walker](int depth, Json::parse_event_t event, Json& parsed) { return walker(depth, event, parsed); },
            false);
        if (json.is_discarded()) return std::nullopt;
        return json;
    } catch (const Refused&) {
        return std::nullopt;
    }
}

std::optional<Json> parse(const QByteArray& bytes, Limits limits)
{
    // A Handler without callbacks keeps everything, so only the limits apply.
    return parse(bytes, Handler{}, limits);
}

std::optional<std::vector<Member>> members(const QByteArray& bytes, Limits limits)
{
    // For {"a":1,"b":[2],"a":3}, a stays first with the value 3, and b comes second.
    std::vector<Member> found;
    std::unordered_map<std::string, std::size_t> indexOf;
    Document document(bytes);
    document.skipSpaces();
    if (!document.take('{')) return std::nullopt;
    document.skipSpaces();
    if (!document.take('}')) {
        do {
            document.skipSpaces();
            const qsizetype keyStart = document.at();
            std::string key;
            if (!document.text(&key)) return std::nullopt;
            // The raw bytes with the quotes and escapes as written, and, below, the raw value
            // without the spaces around it.
            QByteArray keyText = bytes.mid(keyStart, document.at() - keyStart);
            document.skipSpaces();
            if (!document.take(':')) return std::nullopt;
            document.skipSpaces();
            const qsizetype valueStart = document.at();
            // Checks the grammar only, with no depth or token limit. An entry too deep or too long
            // for parse still keeps its bytes here and gets an empty value below.
            if (!document.value()) return std::nullopt;
            QByteArray valueText = bytes.mid(valueStart, document.at() - valueStart);
            document.skipSpaces();
            // As the parser does: the place of the first, the value of the last.
            const auto [index, added] = indexOf.try_emplace(key, found.size());
            if (added) {
                found.push_back({std::move(key), std::move(keyText), std::move(valueText), {}});
            } else {
                found[index->second].keyText = std::move(keyText);
                found[index->second].valueText = std::move(valueText);
            }
        } while (document.take(','));
        if (!document.take('}')) return std::nullopt;
    }
    document.skipSpaces();
    // Anything but spaces after the closing brace fails the whole document.
    if (!document.atEnd()) return std::nullopt;
    // Read one by one, within the limits: an entry the parser cannot take is still carried.
    for (Member& member : found) member.value = parse(member.valueText, limits);
    return found;
}

// true or 1 gives true, and false, 0 or 0.0 gives false. Any other number, a text such as "1", or
// any other value gives nothing.
std::optional<bool> flag(const Json& value)
{
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_unsigned() || value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number == 0 || number == 1) return number == 1;
        return std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (number == 0.0 || number == 1.0) return number == 1.0;
    }
    return std::nullopt;
}

}  // namespace vessa::StoredJson
