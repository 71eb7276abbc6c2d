#pragma once

#include <QLabel>

namespace vessa {

// The quiet mark beside a name that the on-device model gave or refined: "local details" in
// small muted text, nothing around it.
class LocalDetailsBadge : public QLabel {
    Q_OBJECT
public:
    explicit LocalDetailsBadge(QWidget* parent = nullptr);
};

// Placed where the model refined a name.
class AIBadge : public LocalDetailsBadge {
    Q_OBJECT
public:
    using LocalDetailsBadge::LocalDetailsBadge;
};

// Placed where the model discovered the group or item; looks the same.
class AIDiscoveredBadge : public LocalDetailsBadge {
    Q_OBJECT
public:
    using LocalDetailsBadge::LocalDetailsBadge;
};

}  // namespace vessa
