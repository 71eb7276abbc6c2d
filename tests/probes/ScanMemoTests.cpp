#include "probes/ScanMemo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vessa;

TEST(ScanMemo, WorksEachAnswerOutOnceAndHandsItToEveryCaller)
{
    ScanMemo memo;
    std::atomic<int> computed{0};
    const auto slowAnswer = [&] {
        ++computed;
        // Long enough for the other callers to arrive while it is being worked out.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ScanMemo::Answer(QStringLiteral("/tool"));
    };
    std::vector<ScanMemo::Answer> answers(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = memo.once(QStringLiteral("tool"), slowAnswer); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(computed.load(), 1);
    for (const auto& answer : answers) EXPECT_EQ(answer, QStringLiteral("/tool"));

    // Another key is its own answer; "no tool" is remembered like any other.
    EXPECT_EQ(memo.once(QStringLiteral("other"), [] { return ScanMemo::Answer(); }), std::nullopt);
    EXPECT_EQ(memo.once(QStringLiteral("other"), [] { return ScanMemo::Answer(QStringLiteral("/late")); }),
              std::nullopt);
    // A failure reaches whoever asks later instead of leaving them waiting.
    EXPECT_THROW(memo.once(QStringLiteral("broken"), []() -> ScanMemo::Answer { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_THROW(memo.once(QStringLiteral("broken"), [] { return ScanMemo::Answer(); }), std::runtime_error);
}
