#pragma once

#include <QString>

namespace vessa::Paths {

// Lexical standardization shared by every store and probe: a leading "~" becomes the home
// folder, empty and "." components go, ".." is resolved only in absolute paths, and a
// trailing "/" is dropped. No symbolic link is resolved.
QString standardize(const QString& path);

// The user's home folder ($HOME), standardized.
QString homeDirectory();

// True when path lies strictly below folder (both standardized first).
bool isStrictlyInside(const QString& path, const QString& folder);

// The last path component ("" for "/").
QString lastComponent(const QString& path);

// The path without its last component: "/" for an item at the root, "" for a bare name.
QString parentPath(const QString& path);

}  // namespace vessa::Paths
