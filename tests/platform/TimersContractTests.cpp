#include "platform/Clock.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vessa;

namespace {

using std::chrono::milliseconds;

// One timer source and a way to let time pass on it. The real source runs on the event loop
// with intervals of a few milliseconds; the manual clock is advanced.
class TimerWorld {
public:
    virtual ~TimerWorld() = default;
    virtual Timers& timers() = 0;
    virtual void pass(milliseconds span) = 0;
    // Moves the system time far ahead; timers run on steady time and must not notice.
    virtual void jumpSystemTime() = 0;
};

class RealWorld final : public TimerWorld {
public:
    Timers& timers() override { return timers_; }
    void pass(milliseconds span) override
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < span.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    }
    // The test cannot move the machine's time; the case then checks that nothing fires early.
    void jumpSystemTime() override {}

private:
    QtTimers timers_;
};

class ManualWorld final : public TimerWorld {
public:
    Timers& timers() override { return clock_; }
    void pass(milliseconds span) override { clock_.advance(span); }
    void jumpSystemTime() override { clock_.set(clock_.now().addDays(2)); }

private:
    test::ManualClock clock_;
};

// Long enough for a coarse QTimer of `delay` to be sure to have fired.
constexpr milliseconds delay{5};
constexpr milliseconds wellPast{30};

struct Case {
    const char* behaviour;
    std::function<void(TimerWorld&)> check;
};

const Case cases[] = {
    {"fires once, after its delay",
     [](TimerWorld& world) {
         int fired = 0;
         const auto handle = world.timers().after(delay, [&] { ++fired; });
         EXPECT_EQ(fired, 0) << "never at once";
         world.pass(wellPast);
         world.pass(wellPast);
         EXPECT_EQ(fired, 1);
     }},
    {"a dropped handle cancels",
     [](TimerWorld& world) {
         int fired = 0;
         world.timers().after(delay, [&] { ++fired; });
         world.pass(wellPast);
         EXPECT_EQ(fired, 0);
     }},
    {"cancel before it is due fires nothing",
     [](TimerWorld& world) {
         int fired = 0;
         const auto handle = world.timers().after(delay, [&] { ++fired; });
         handle->cancel();
         handle->cancel();
         world.pass(wellPast);
         EXPECT_EQ(fired, 0);
     }},
    {"cancel and drop after firing are harmless",
     [](TimerWorld& world) {
         int fired = 0;
         auto handle = world.timers().after(delay, [&] { ++fired; });
         world.pass(wellPast);
         handle->cancel();
         handle.reset();
         world.pass(wellPast);
         EXPECT_EQ(fired, 1);
     }},
    {"a kept copy keeps the timer",
     [](TimerWorld& world) {
         int fired = 0;
         auto handle = world.timers().after(delay, [&] { ++fired; });
         const auto kept = handle;
         handle.reset();
         world.pass(wellPast);
         EXPECT_EQ(fired, 1);
     }},
    {"a system time change fires nothing",
     [](TimerWorld& world) {
         int fired = 0;
         const auto handle = world.timers().after(milliseconds(10'000), [&] { ++fired; });
         world.jumpSystemTime();
         world.pass(milliseconds(20));
         EXPECT_EQ(fired, 0);
     }},
    {"a callback may drop its own handle",
     [](TimerWorld& world) {
         int fired = 0;
         auto handle = std::make_shared<std::shared_ptr<TimerHandle>>();
         *handle = world.timers().after(delay, [&fired, handle] {
             ++fired;
             handle->reset();
         });
         world.pass(wellPast);
         EXPECT_EQ(fired, 1);
         EXPECT_EQ(*handle, nullptr);
     }},
};

template <class World>
void runContract()
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        World world;
        c.check(world);
    }
}

}  // namespace

TEST(TimersContract, QtTimersKeepIt)
{
    runContract<RealWorld>();
}

TEST(TimersContract, ManualClockKeepsIt)
{
    runContract<ManualWorld>();
}
