#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

// Reading and writing the JSON of our own files, the same way in each of them.
namespace vessa::FileJson {

// A whole number that fits 64 bits; one written with a fraction ("12.0") still counts.
std::optional<qint64> wholeNumber(const nlohmann::ordered_json& value);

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
