#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Painted text that never ends inside a word: lines broken at word ends, and a last line that
// stops at a word with an ellipsis when more would follow.
namespace vessa::TextWrap {

// text shortened to width at the end of a word; only a first word wider than the whole width
// is cut inside.
QString elidedAtWordEnd(const QString& text, const QFont& font, qreal width);
// text in at most maximumLines lines of width; never empty (an empty text is one empty line).
QStringList lines(const QString& text, const QFont& font, qreal width, int maximumLines);

}  // namespace vessa::TextWrap
