#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>

#include <climits>
#include <optional>
#include <string_view>
#include <vector>

// Reading and writing the JSON of our own files, the same way in each of them.
namespace vessa::FileJson {

// The longest texts our records hold, in bytes of UTF-8. Anything longer is damage: a record
// holding it is refused as it is read and never written, so what is written reads back and
// no file costs more than a small multiple of its size.
inline constexpr qsizetype largestPath = PATH_MAX - 1;     // the system's own limit
inline constexpr qsizetype largestKey = largestPath + 64;  // a path behind a short prefix
inline constexpr qsizetype largestText = 4 * 1024;         // a title, name, reason or id

// Whether text, written as UTF-8, takes at most largest bytes.
bool fits(const QString& text, qsizetype largest);

// A whole number that fits 64 bits; one written with a fraction ("12.0") still counts.
std::optional<qint64> wholeNumber(const nlohmann::ordered_json& value);
// The same for a whole number from 0 up to the largest unsigned 64-bit one (a device or an
// inode number).
std::optional<quint64> wholeUnsigned(const nlohmann::ordered_json& value);

// Compact text with "/" escaped as "\/"; nothing when the JSON cannot be written.
std::optional<QByteArray> compactBytes(const nlohmann::ordered_json& json);

// The same text written straight from values, for files too large to build as a document
// first: a document of a million items costs several times the text it becomes.
class CompactWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void string(const QString& text);
    void number(qint64 value);
    void unsignedNumber(quint64 value);
    void boolean(bool value);
    // A key and its value.
    void field(std::string_view name, const QString& text);
    void field(std::string_view name, qint64 value);
    void field(std::string_view name, bool value);
    QByteArray take() { return std::move(out_); }

private:
    // A comma before a value that follows another in the same container.
    void separate();
    void quoted(const QByteArray& utf8);

    QByteArray out_;
    std::vector<bool> empty_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};

}  // namespace vessa::FileJson
