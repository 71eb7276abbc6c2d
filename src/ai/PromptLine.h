#pragma once

#include <QString>

// Prompt lines carry outside text (file names, paths) as fields.
namespace vessa::PromptLine {

// The text with backslashes and every kind of line break escaped ("\\", "\n", "\r", "\v",
// "\f", "\u0085", "\u2028", "\u2029"), so a file name can neither end its own line nor
// write another one.
QString escapedField(const QString& text);

}  // namespace vessa::PromptLine
