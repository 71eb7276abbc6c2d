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

void packTogether(const std::vector<QString*>& texts)
{
    qsizetype total = 0;
    for (const QString* text : texts) {
        if (!text->isNull()) total += text->size() + 1;
    }
    if (total == 0) return;
    QString block(total, Qt::Uninitialized);
    char16_t* const start = block.data_ptr().data();
    qsizetype at = 0;
    for (QString* text : texts) {
        if (text->isNull()) continue;
        const qsizetype size = text->size();
        std::copy_n(reinterpret_cast<const char16_t*>(text->constData()), size, start + at);
        start[at + size] = u'\0';
        QString::DataPointer slice = block.data_ptr();  // a copy takes a reference to the block
        slice.ptr = start + at;
        slice.size = size;
        *text = QString(std::move(slice));
        at += size + 1;
    }
}

}  // namespace vessa::SharedText
