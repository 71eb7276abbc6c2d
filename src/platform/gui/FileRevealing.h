#pragma once

#include <QString>

namespace vessa {

// Shows an item in the desktop's file manager, selected in its folder. Nothing is reported
// back, and the item itself is never opened: opening it would run whatever handles it.
class FileRevealing {
public:
    virtual ~FileRevealing() = default;
    virtual void reveal(const QString& path) = 0;
};

}  // namespace vessa
