/*
 * Reads one top-level string from a property list held in memory, and uses that to fetch
 * CFBundleIdentifier from a bundle's Contents/Info.plist. Both paths refuse more than 8 MiB, and
 * every failure gives nullopt.
 */
#include "platform/services/BundleInfo.h"

#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <cstdint>
#include <memory>

namespace vessa::BundleInfo {

namespace {

// Far beyond any real Info.plist; keeps a stray huge file from being read whole.
constexpr qint64 largestPlist = 8 * 1024 * 1024;

struct PlistFree {
    // Only the root tree is handed to this deleter; nodes looked up in it are not freed
    // separately.
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

}  // namespace

std::optional<QString> stringValue(const QByteArray& plist, const char* key)
{
    if (plist.isEmpty() || plist.size() > largestPlist) return std::nullopt;
    plist_t parsed = nullptr;
    // The return value is not checked; a failed parse is seen as parsed still being null.
    plist_from_memory(plist.constData(), static_cast<uint32_t>(plist.size()), &parsed);
    // Frees the tree on every return path below.
    const std::unique_ptr<void, PlistFree> root(parsed);
    if (!root || plist_get_node_type(parsed) != PLIST_DICT) return std::nullopt;
    const plist_t node = plist_dict_get_item(parsed, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    // An empty string counts as missing.
    if (text == nullptr || length == 0) return std::nullopt;
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

std::optional<QString> bundleIdentifier(const QString& bundlePath)
{
    const QString path = bundlePath + QStringLiteral("/Contents/Info.plist");
    // Only a regular file: opening a pipe or device would stall the scan.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The size is checked before reading, and the read is still capped at one byte past the limit,
    // so a file that grew meanwhile is rejected by stringValue.
    if (file.size() > largestPlist) return std::nullopt;
    return stringValue(file.read(largestPlist + 1), "CFBundleIdentifier");
}

}  // namespace vessa::BundleInfo
