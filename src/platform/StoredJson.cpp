#include "platform/StoredJson.h"

#include <cstddef>
#include <iterator>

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
