#pragma once

#include <QString>

namespace vessa::PlainText {

// Text from outside (file names, tool output, model answers) for a place that shows one line:
// control characters and the bidirectional overrides and isolates are written as visible
// escapes, so a name can neither break the line nor reorder what follows it.
QString oneLine(const QString& text);

// Text from outside for a tooltip, which Qt would otherwise read as rich text when it looks
// like markup.
QString tooltip(const QString& text);

}  // namespace vessa::PlainText
