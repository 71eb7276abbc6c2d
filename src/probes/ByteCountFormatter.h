#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace vessa {

// File-size texts in KB, MB, GB and TB (powers of 1000): whole kilobytes, one fraction digit
// for megabytes, two above, trailing zeros dropped, halves rounded to even, the locale's
// separators. Zero is "Zero KB" in English and "0 KB" in other languages; counts under half a
// kilobyte are "0 KB".
class ByteCountFormatter {
public:
    explicit ByteCountFormatter(const QLocale& locale = QLocale());

    QString string(qint64 bytes) const;

private:
    QLocale locale_;
};

// One formatter per process, made on first use with the process's locale.
const ByteCountFormatter& sharedByteCountFormatter();

}  // namespace vessa
