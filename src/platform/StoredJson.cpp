#include "platform/StoredJson.h"

#include <cstddef>
#include <iterator>
#include <unordered_map>

namespace vessa::StoredJson {
namespace {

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
        const char c = *at_++;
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
        if (++run_ > longest_) throw Refused{};
        return *this;
    }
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

// Walks the top level of a document the parser has already accepted, to find where each
// entry's key and value begin and end. Every step is bounded by the end of the bytes.
class TopLevel {
public:
    explicit TopLevel(const QByteArray& bytes) : bytes_(bytes)
    {
        // The parser skips a byte order mark at the start.
        if (bytes_.startsWith("\xEF\xBB\xBF")) at_ = 3;
    }

    void skipSpaces()
    {
        while (at_ < bytes_.size() && isSpace(bytes_[at_])) ++at_;
    }
    bool take(char c)
    {
        if (at_ >= bytes_.size() || bytes_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool isAt(char c) const { return at_ < bytes_.size() && bytes_[at_] == c; }
    qsizetype at() const { return at_; }

    bool skipText()
    {
        if (!take('"')) return false;
        while (at_ < bytes_.size()) {
            const char c = bytes_[at_++];
            if (c == '"') return true;
            if (c == '\\') ++at_;
        }
        return false;
    }

    bool skipValue()
    {
        if (isAt('"')) return skipText();
        if (isAt('{') || isAt('[')) {
            int depth = 0;
            while (at_ < bytes_.size()) {
                const char c = bytes_[at_];
                if (c == '"') {
                    if (!skipText()) return false;
                    continue;
                }
                ++at_;
                if (c == '{' || c == '[') ++depth;
                if ((c == '}' || c == ']') && --depth == 0) return true;
            }
            return false;
        }
        const qsizetype start = at_;
        while (at_ < bytes_.size() && !isSpace(bytes_[at_]) && bytes_[at_] != ',' && bytes_[at_] != '}') ++at_;
        return at_ > start;
    }

private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

}  // namespace

const std::string& Position::keyAt(std::size_t level) const
{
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
                position.arrays_.resize(level + 1);
                position.keys_.resize(level + 1);
                position.arrays_[level] = event == Json::parse_event_t::array_start;
                return true;
            case Json::parse_event_t::key: {
                if (level == 0) return true;
                std::string key = parsed.get<std::string>();
                const bool keep = !handler || !handler->keepKey || handler->keepKey(position, level - 1, key);
                position.keys_[level - 1] = std::move(key);
                return keep;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!handler || !handler->finished) return true;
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
    return parse(bytes, Handler{}, limits);
}

std::optional<std::vector<Member>> members(const QByteArray& bytes, Limits limits)
{
    auto document = parse(bytes, limits);
    if (!document || !document->is_object()) return std::nullopt;
    std::vector<Member> found;
    std::unordered_map<std::string, std::size_t> indexOf;
    TopLevel walk(bytes);
    walk.skipSpaces();
    if (!walk.take('{')) return std::nullopt;
    walk.skipSpaces();
    if (!walk.take('}')) {
        do {
            walk.skipSpaces();
            const qsizetype keyStart = walk.at();
            if (!walk.skipText()) return std::nullopt;
            QByteArray keyText = bytes.mid(keyStart, walk.at() - keyStart);
            walk.skipSpaces();
            if (!walk.take(':')) return std::nullopt;
            walk.skipSpaces();
            const qsizetype valueStart = walk.at();
            if (!walk.skipValue()) return std::nullopt;
            QByteArray valueText = bytes.mid(valueStart, walk.at() - valueStart);
            walk.skipSpaces();
            const auto key = parse(keyText, limits);
            if (!key || !key->is_string()) return std::nullopt;
            std::string name = key->get<std::string>();
            // As the parser does: the place of the first, the value of the last.
            const auto [index, added] = indexOf.try_emplace(name, found.size());
            if (added) {
                found.push_back({std::move(name), std::move(keyText), std::move(valueText), {}});
            } else {
                found[index->second].keyText = std::move(keyText);
                found[index->second].valueText = std::move(valueText);
            }
        } while (walk.take(','));
        walk.skipSpaces();
        if (!walk.take('}')) return std::nullopt;
    }
    // The document keeps its entries in the same order, each with its last value.
    if (found.size() != document->size()) return std::nullopt;
    std::size_t next = 0;
    for (auto& [key, value] : document->items()) {
        Member& member = found[next++];
        if (member.key != key) return std::nullopt;
        member.value = std::move(value);
    }
    return found;
}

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
