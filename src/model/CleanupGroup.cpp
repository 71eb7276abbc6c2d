#include "model/CleanupGroup.h"

namespace vessa {

CleanupGroup CleanupGroup::replacingItems(std::vector<ScannableItem> newItems) const
{
    CleanupGroup copy = *this;
    copy.items = std::move(newItems);
    return copy;
}

}  // namespace vessa
