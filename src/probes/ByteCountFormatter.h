#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace vessa {

// File-size texts in KB, MB, GB and TB (powers of 1000): whole kilobytes, one fraction digit
// for megabytes, two above, trailing zeros dropped, halves rounded to even, the locale's
// separators and digits throughout the figure. Zero is "Zero KB" in English and "0 KB" in
// other languages; counts under half a kilobyte are "0 KB".
class ByteCountFormatter {
public:
    explicit ByteCountFormatter(const QLocale& locale);

    QString string(qint64 bytes) const;

private:
    QLocale locale_;
};

// The formatter of the language the texts are shown in (Localization::numberLocale), whatever
// the system's locale: one per language, made on first use.
const ByteCountFormatter& sharedByteCountFormatter();

}  // namespace vessa
