#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vessa::test {

// What a body returns when it cannot mount what it needs.
constexpr int cannotMount = 100;

// Runs body in a child with a mount namespace of its own, so nothing it mounts can outlive the
// test; the child answers through body's return value (0 to 99). Nothing when mounting is not
// allowed here or body returned cannotMount.
std::optional<int> inPrivateMountNamespace(const std::function<int()>& body);

// Runs body in a child process with a mount namespace of its own, where folder is a fresh
// tmpfs of sizeKiB, so nothing mounted can outlive the test. The child answers through body's
// return value (0 to 99). Nothing when mounting is not allowed here.
std::optional<int> onSmallDisk(const QString& folder, const std::function<int()>& body, int sizeKiB = 1024);

// Fills the file system holding folder until it takes no byte more. False when it could not
// be filled.
bool fillUp(const QString& folder);

// Whether folder holds anything beside the names given (a temporary file left by a save).
bool holdsOnly(const QString& folder, const QStringList& names);

}  // namespace vessa::test
