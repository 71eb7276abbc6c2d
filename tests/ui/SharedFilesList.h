#pragma once

// A cleanup list whose parts share files: a package store of 21 MB hard-linked into two
// projects, a pip cache holding a wheel also linked from Documents, and a trash item.

#include "probes/ScanProbe.h"
#include "viewmodels/GroupFixtures.h"

#include <vector>

namespace vessa::test {

inline constexpr const char* sharedFilesStore = "/home/user/.local/share/pnpm/store";

inline std::vector<CleanupGroup> sharedFilesList()
{
    const QString home = QStringLiteral("/home/user");
    // The store's files, linked from the store and from both projects.
    const std::array<qint64, 4> storeFiles = {1, 20'975'616, 3, 1};
    const auto made = [](const QString& id, const CleanupSection& section, std::vector<ScannableItem> items) {
        CleanupGroup made = group(id, section, std::move(items));
        GroupMetadata metadata;
        metadata.id = id;
        made.subtitle = itemCountSubtitle(metadata, qint64(made.items.size()));
        return made;
    };
    return {
        made("trash", CleanupSection::system(), {item(home + "/.local/share/Trash/files/old-export", 3'200'000)}),
        made("cache.pnpm", CleanupSection::caches(), {withLinks(item(sharedFilesStore, 21'000'000), {storeFiles})}),
        made("cache.pip", CleanupSection::caches(),
             {withLinks(item(home + "/.cache/pip", 9'400'000), {{2, 6'100'000, 2, 1}})}),
        made("project.artifacts", CleanupSection::development(),
             {withLinks(item(home + "/src/shop/node_modules", 32'600'000), {storeFiles}),
              withLinks(item(home + "/src/blog/node_modules", 22'000'000), {storeFiles})}),
    };
}

}  // namespace vessa::test
