#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vessa::BundleInfo {

// The "CFBundleIdentifier" of the application bundle at bundlePath, read from its
// Contents/Info.plist (XML or binary); nothing when the bundle, the file or the key is
// missing, unreadable or not a non-empty string.
std::optional<QString> bundleIdentifier(const QString& bundlePath);

// A top-level string value of a property list held in memory (XML or binary).
std::optional<QString> stringValue(const QByteArray& plist, const char* key);

}  // namespace vessa::BundleInfo
