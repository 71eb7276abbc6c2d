#pragma once

#include <QString>

#include <vector>

// Text that shares the storage of other text instead of holding a copy: a listed item's path is
// the tail of its enrichment key and its name the tail of its path, so one block of characters
// serves all three. Copy-on-write as ever: changing either string leaves the other as it was.
namespace vessa::SharedText {

// The characters of whole from index from on, in whole's own storage where it has one of its
// own (a copy otherwise). from is clamped to [0, whole.size()].
QString tail(const QString& whole, qsizetype from);

// text itself, or the tail of whole equal to it: the same characters either way, the second
// without storage of its own.
QString asTailOf(const QString& whole, const QString& text);

// Copies the texts into one block of characters, each followed by a terminating zero, and makes
// each a slice of it: many short texts then cost their characters alone, not a block each. The
// block lives as long as any of them. Null texts stay null.
void packTogether(const std::vector<QString*>& texts);

}  // namespace vessa::SharedText
