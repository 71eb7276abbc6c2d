#pragma once

#include "ui/components/CleanupItemRow.h"

#include <QString>

namespace vessa::test {

// An item row named after the last component of its id, which is also its path.
inline CleanupItemRow itemRow(const QString& id, bool selected, bool disabled = false, qint64 size = 1000)
{
    CleanupItemRow row;
    row.id = id;
    row.url = id;
    row.name = id.section(QLatin1Char('/'), -1);
    row.size = size;
    row.isSelected = selected;
    row.isSelectionDisabled = disabled;
    return row;
}

}  // namespace vessa::test
