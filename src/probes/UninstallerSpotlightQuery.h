#pragma once

#include "probes/SpotlightQuerying.h"
#include "probes/SpotlightSearch.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>

namespace vessa {

class Clock;

// Asks the file index, folder by folder, for application bundles last used before a cut-off.
class UninstallerSpotlightQuery final : public SpotlightQuerying {
public:
    // search and clock: null takes the machine's search and the system clock.
    explicit UninstallerSpotlightQuery(std::shared_ptr<const SpotlightSearch> search = nullptr,
                                       std::shared_ptr<const Clock> clock = nullptr);

    std::vector<ScannableItem> unusedApplications(const QStringList& applicationFolders, qint64 olderThanDays,
                                                  std::stop_token stop = {}) const override;

    // The query for bundles last used before cutOff, stamped in whole seconds since 2001.
    static QString queryText(const QDateTime& cutOff);

    // The bundle at path as an item keyed "app:" and its identifier; nothing for a system
    // bundle, a missing path, or one that measures nothing.
    static std::optional<ScannableItem> makeItem(const QString& path, std::stop_token stop = {});

    static std::optional<QString> bundleIdentifier(const FileUrl& application);

private:
    std::shared_ptr<const SpotlightSearch> search_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace vessa
