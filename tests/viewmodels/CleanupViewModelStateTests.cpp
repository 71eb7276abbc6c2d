#include "viewmodels/CleanupViewModel.h"

#include "GroupFixtures.h"
#include "ViewModelFakes.h"

#include <gtest/gtest.h>

namespace vessa::test {
namespace {

TEST(CleanupViewModelState, StartsIdleAndEmptyWithoutAScanCache)
{
    ViewModelWorld world;
    const auto model = world.make();
    EXPECT_EQ(model->phase(), CleanupPhase::idle());
    EXPECT_TRUE(model->groups().empty());
    EXPECT_FALSE(model->didHydrateFromScanCache());
}

}  // namespace
}  // namespace vessa::test
