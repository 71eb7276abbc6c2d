#pragma once

#include "model/CleanupGroup.h"

#include <QRect>
#include <QString>
#include <QtGlobal>

namespace vessa {

// One item of a cleanup group as its row shows it: plain values only.
struct CleanupItemRow {
    FileUrl id;
    QString name;
    FileUrl url;
    qint64 size = 0;
    bool isAIDiscovered = false;
    bool isSelectionDisabled = false;
    bool isNested = true;
    bool isSelected = false;

    friend bool operator==(const CleanupItemRow&, const CleanupItemRow&) = default;

    // Where the parts of a row lie in a row of the given size. The reveal slot is always
    // reserved, hovered or not, so the size column never moves under the pointer.
    struct Geometry {
        QRect checkbox;
        QRect text;  // the name and its badge
        QRect size;
        QRect reveal;
    };
    Geometry geometry(const QRect& row, int sizeTextWidth) const;

    static constexpr int nestedLeading = 66;
    static constexpr int nestedTrailing = 20;
    static constexpr int revealWidth = 16;
    static constexpr int checkboxSize = 18;
    static constexpr int spacing = 12;
    static constexpr int minimumGap = 8;
};

}  // namespace vessa
