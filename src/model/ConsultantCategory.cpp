/*
 * Holds the fixed list of Home-screen categories, each tying an id and an icon to a section and to
 * the group ids it counts. Looks up a category by id with a linear scan of that list.
 */
#include "model/ConsultantCategory.h"

namespace vessa {

const std::vector<ConsultantCategory>& ConsultantCategory::table()
{
    // Built once on first call as a function-local static, which C++11 and later initialize
    // thread-safely, and returned by reference, so every caller shares one vector for the life of
    // the program.
    static const std::vector<ConsultantCategory> categories = {
        {"xcode-builds",
         "hammer",
         CleanupSection::development(),
         {"xcode.derivedData", "xcode.archives", "xcode.deviceSupport", "xcode.previews"}},
        {"simulators",
         "iphone",
         CleanupSection::development(),
         {"xcode.simulators.unavailable", "xcode.simulators.all", "xcode.simulator.runtime"}},
        {"nodejs", "shippingbox", CleanupSection::development(), {"project.artifacts"}},
        // Listed after nodejs, which claims every pooled artifact first.
        {"swift-apple", "swift", CleanupSection::development(), {"project.artifacts"}},
        {"containers-vms",
         "shippingbox.fill",
         CleanupSection::development(),
         {"docker.images", "docker.volumes", "docker.buildcache"}},
        {"caches",
         "archivebox",
         CleanupSection::caches(),
         {"discover.caches", "cache.npm", "cache.pnpm", "cache.yarn", "cache.cargo", "cache.gradle", "cache.pip",
          "cache.poetry", "cache.uv", "cache.bun", "cache.nuget", "cache.rbenv", "cache.cocoapods", "cache.go",
          "cache.swiftpm", "cache.homebrew", "cache.maven", "cache.jetbrains"}},
        {"system", "gearshape", CleanupSection::system(), {"logs.stale", "trash"}},
        {"apps", "app", CleanupSection::apps(), {"apps.unused", "discover.appSupport"}},
        {"backups", "iphone.and.arrow.forward", CleanupSection::apps(), {"backup.ios"}},
        {"downloads",
         "arrow.down.circle",
         CleanupSection::downloads(),
         {"downloads.stale", "downloads.unopened", "installers.forgotten"}},
    };
    // Returned by const reference: callers cannot reorder the table, so the claiming order stays
    // as written.
    return categories;
}

std::optional<ConsultantCategory> ConsultantCategory::withID(const QString& categoryId)
{
    // The scan stops at the first equal id. The result is a copy, and an unknown or empty id gives
    // nullopt because no table id is empty.
    for (const ConsultantCategory& category : table()) {
        if (category.id == categoryId) return category;
    }
    return std::nullopt;
}

}  // namespace vessa
