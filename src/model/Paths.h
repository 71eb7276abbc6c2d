#pragma once

#include <QString>

namespace vessa::Paths {

// Lexical standardization shared by every store and probe: a leading "~" becomes the given
// home folder (and stays "~" without one), empty and "." components go, ".." is resolved only
// in absolute paths and below a leading "~", and a trailing "/" is dropped. No symbolic link
// is resolved.
QString standardize(const QString& path, const QString& home = {});

// True when path lies strictly below folder (both standardized first).
bool isStrictlyInside(const QString& path, const QString& folder);

// False when the text holds U+FFFD or a lone surrogate: it came from bytes that were not UTF-8
// (or cannot become UTF-8), so as a path it would name another entry than the one found.
bool isNameable(const QString& text);

// The last path component ("" for "/").
QString lastComponent(const QString& path);

// The path without its last component: "/" for an item at the root, "" for a bare name.
QString parentPath(const QString& path);

}  // namespace vessa::Paths
