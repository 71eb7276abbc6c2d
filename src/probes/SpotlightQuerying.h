#pragma once

#include "model/CleanupGroup.h"

#include <QStringList>
#include <QtGlobal>

#include <stop_token>
#include <vector>

namespace vessa {

// Finds the applications not opened for a number of days, measured and keyed for deletion.
class SpotlightQuerying {
public:
    virtual ~SpotlightQuerying() = default;
    // Searches each of the application folders. Never fails: what cannot be searched or
    // measured is left out. A stopped token ends the searches and measurements early.
    virtual std::vector<ScannableItem> unusedApplications(const QStringList& applicationFolders, qint64 olderThanDays,
                                                          std::stop_token stop = {}) const = 0;
};

}  // namespace vessa
