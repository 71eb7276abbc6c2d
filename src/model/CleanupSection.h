#pragma once

#include "model/NamedColor.h"

#include <QString>
#include <QtGlobal>

namespace vessa {

struct CleanupSection {
    QString id;
    QString title;  // English label; screens show the localized "section." + id
    qint64 sortIndex = 0;

    friend bool operator==(const CleanupSection&, const CleanupSection&) = default;

    static CleanupSection system();
    static CleanupSection apps();
    static CleanupSection caches();
    static CleanupSection development();
    static CleanupSection downloads();
    static CleanupSection installers();

    // Unknown ids, the empty one included, take VessaMuted.
    static NamedColor accentColor(const QString& sectionId);
};

}  // namespace vessa
