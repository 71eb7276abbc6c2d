#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Reading the JSON of our own files so that a damaged or planted file costs little: nesting is
// bounded (our files nest a few levels deep), so a file of nothing but "[" is refused after a
// few bytes instead of building a tree as deep as the file is long; and so is the length of a
// token, so one huge text is refused as soon as it outgrows the limit instead of being copied
// whole several times over before anything can look at it.
namespace vessa::StoredJson {

using Json = nlohmann::ordered_json;

// Deeper than any file we write, by a wide margin.
inline constexpr int largestDepth = 16;

// Longer than any text, number or run of spaces in a file we write, by a wide margin: a path
// of the system's longest, every byte of it written as an escape, is under half of it.
inline constexpr qsizetype largestToken = 64 * 1024;

struct Limits {
    int depth = largestDepth;
    // In bytes as written, quotes and escapes included.
    qsizetype longestToken = largestToken;
};

// The document, or nothing when it is malformed or past the limits.
std::optional<Json> parse(const QByteArray& bytes, Limits limits = {});

// Where the parser stands: the kind of each open container and, inside an object, the key
// being read. Level 0 is the top-level value.
class Position {
public:
    bool isArrayAt(std::size_t level) const { return level < arrays_.size() && arrays_[level]; }
    bool isObjectAt(std::size_t level) const { return level < arrays_.size() && !arrays_[level]; }
    // The key under which the value at level + 1 is read, in the object at level.
    const std::string& keyAt(std::size_t level) const;
    std::size_t depth() const { return arrays_.size(); }

private:
    friend struct Walker;
    std::vector<bool> arrays_;
    std::vector<std::string> keys_;
};

// What a streaming reader decides for each value it sees. A value that is not kept is parsed
// but never stored, so records can be taken out one by one while the file is read.
struct Handler {
    // Whether the value under this key (in the object at level) is kept; all by default.
    std::function<bool(const Position&, std::size_t level, const std::string& key)> keepKey;
    // Called when an object or array at level ends, with the value read; false drops it from
    // its parent. Throwing Refused ends the reading with nothing.
    std::function<bool(const Position&, std::size_t level, Json& value)> finished;
    // Called for each text, number, true, false or null as it is read, at its own level (the
    // containers holding it are at the levels below); false drops it from its container, so a
    // reader can take in a long run of values without storing them. Throwing Refused ends the
    // reading with nothing. Called for values under a key that is not kept too.
    std::function<bool(const Position&, std::size_t level, Json& value)> value;
};

// Thrown by a handler to give up on the file.
struct Refused {};

// parse() with a handler that sees every finished container and key while the file is read.
std::optional<Json> parse(const QByteArray& bytes, const Handler& handler, Limits limits = {});

// One entry of a document that is a JSON object: its key as read, and its key and value as the
// bytes they were written with, so that an entry no one changes can be written back as it was.
struct Member {
    // Its text as UTF-8; a lone surrogate escape ("\ud800"), which no text holds, as the three
    // bytes it would take, so that keys stay as distinct as they are written.
    std::string key;
    QByteArray keyText;  // quotes included
    QByteArray valueText;
    // The value as parse() reads it with the limits given; nothing when it cannot (nested past
    // the depth, a token past the length, a number out of range, a lone surrogate escape).
    std::optional<Json> value;
};

// The entries of a document that is one JSON object, in the order written (a key written twice
// counts once, in the place of the first, with the last value), whatever their depth, number
// range or escapes, as long as the document is JSON: the whole document is checked without
// recursion, so any nesting costs no stack. Nothing when it is not JSON (a comment, a byte
// that is not UTF-8, anything after the object) or not an object. The limits bound only what
// each value is read as.
std::optional<std::vector<Member>> members(const QByteArray& bytes, Limits limits = {});

// A switch as stored: true or false, or the numbers 1 and 0 that older writers and hand edits
// use; nothing for any other value.
std::optional<bool> flag(const Json& value);

}  // namespace vessa::StoredJson
