#include "model/DemotedPathsStore.h"
#include "model/ScanCacheStore.h"
#include "model/StorageInventoryStore.h"

#include "support/Impostor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

namespace vessa {
namespace {

using test::TempHome;

// A link to /dev/zero in place of a store's file used to grow the process without end, and a
// FIFO blocked the start for good; both now read as an absent file.
TEST(StoreFiles, ALinkToADeviceOrAFifoReadsAsAbsent)
{
    struct Store {
        const char* name;
        std::function<bool(const QString& path)> loadsSomething;
    };
    const Store stores[] = {
        {"scan cache", [](const QString& path) { return ScanCacheStore(path).load().has_value(); }},
        {"inventory", [](const QString& path) { return StorageInventoryStore(path).load().has_value(); }},
        {"demoted paths", [](const QString& path) { return !DemotedPathsStore(path).load().isEmpty(); }},
    };
    for (const Store& store : stores) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(store.name) + (fifo ? " / fifo" : " / link to /dev/zero"));
            TempHome home;
            const QString path = home.at("file.json");
            ASSERT_NO_FATAL_FAILURE(
                test::plantImpostor(fifo ? test::Impostor::fifo : test::Impostor::linkToDevZero, path, home));
            EXPECT_FALSE(store.loadsSomething(path));
        }
    }
}

}  // namespace
}  // namespace vessa
