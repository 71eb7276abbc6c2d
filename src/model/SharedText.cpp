#include "model/SharedText.h"

#include <algorithm>

namespace vessa::SharedText {

QString tail(const QString& whole, qsizetype from)
{
    from = std::clamp<qsizetype>(from, 0, whole.size());
    if (from == 0) return whole;
    // A copy of the data pointer takes a reference to the block; moving its start along makes
    // it the tail. The tail ends where whole ends, so it stays terminated like any string.
    QString::DataPointer data = whole.data_ptr();
    if (!data.d_ptr()) return whole.sliced(from);  // static text: no block to share
    data.ptr += from;
    data.size -= from;
    return QString(std::move(data));
}

QString asTailOf(const QString& whole, const QString& text)
{
    if (text.isEmpty() || !whole.endsWith(text)) return text;
    return tail(whole, whole.size() - text.size());
}

}  // namespace vessa::SharedText
