#include "platform/StoredJson.h"

namespace vessa::StoredJson {
namespace {

const std::string noKey;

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
            case Json::parse_event_t::value: return true;
        }
        return true;
    }
};

std::optional<Json> parse(const QByteArray& bytes, const Handler& handler, int maxDepth)
{
    Walker walker{&handler, maxDepth, {}};
    try {
        Json json = Json::parse(
            bytes.constBegin(), bytes.constEnd(),
            [&walker](int depth, Json::parse_event_t event, Json& parsed) { return walker(depth, event, parsed); },
            false);
        if (json.is_discarded()) return std::nullopt;
        return json;
    } catch (const Refused&) {
        return std::nullopt;
    }
}

std::optional<Json> parse(const QByteArray& bytes, int maxDepth)
{
    return parse(bytes, Handler{}, maxDepth);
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
