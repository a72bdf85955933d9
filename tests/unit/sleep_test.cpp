// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The top-up that keeps a worker from waking early, against a stand-in
// sleep on a stand-in tick counter: a sleep that returns early must be
// followed by sleeps for what is left, until the whole delay has passed.
#include "win/sleep_at_least.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quarvel_test {
namespace {

// A tick counter that only moves when the stand-in sleep sleeps: the n-th
// sleep of `ms` advances it by that time less early_ticks[n] (the sleeps
// past the list keep their word).
struct FakeTime {
    std::int64_t ticks_per_second;
    std::vector<std::int64_t> early_ticks;
    std::int64_t now = 1'000'000'007;  // far from zero, as a real counter is
    std::vector<std::uint32_t> sleeps;

    void sleep(std::uint32_t ms)
    {
        const std::int64_t early =
            sleeps.size() < early_ticks.size() ? early_ticks[sleeps.size()] : 0;
        sleeps.push_back(ms);
        const std::int64_t asked =
            ms / 1000 * ticks_per_second + ms % 1000 * ticks_per_second / 1000;
        now += asked - early;
    }

    // Sleeps with the top-up; returns the ticks that passed.
    std::int64_t run(std::uint32_t delay_ms)
    {
        const std::int64_t start = now;
        quarvel::sleep_at_least(
            delay_ms, [this](std::uint32_t ms) { sleep(ms); }, [this] { return now; },
            ticks_per_second);
        return now - start;
    }
};

struct TopUpCase {
    std::string name;
    std::uint32_t delay_ms;
    std::int64_t ticks_per_second;
    std::vector<std::int64_t> early_ticks;
    std::vector<std::uint32_t> sleeps;  // what the stand-in is asked, in order
};

void PrintTo(const TopUpCase &c, std::ostream *os)
{
    *os << c.name;
}

class TopUpTest : public ::testing::TestWithParam<TopUpCase> {};

TEST_P(TopUpTest, SleepsForWhatIsLeftUntilTheWholeDelayHasPassed)
{
    const TopUpCase &c = GetParam();
    FakeTime time{c.ticks_per_second, c.early_ticks};

    const std::int64_t passed = time.run(c.delay_ms);

    EXPECT_EQ(time.sleeps, c.sleeps);
    // Never early: at least delay_ms, counted in whole ticks rounded up.
    const std::int64_t wanted = c.delay_ms / 1000 * c.ticks_per_second +
                                (c.delay_ms % 1000 * c.ticks_per_second + 999) / 1000;
    EXPECT_GE(passed, wanted) << "woke " << wanted - passed << " ticks early";
}

// 10 MHz is the counter rate of current Windows, 3,579,545 Hz the ACPI timer
// of older machines; 15.625 ms is the default clock tick.
INSTANTIATE_TEST_SUITE_P(
    Sleeps, TopUpTest,
    ::testing::Values(TopUpCase{"OnTime", 100, 10'000'000, {}, {100}},
                      TopUpCase{"OneClockTickEarly", 100, 10'000'000, {156'250}, {100, 16}},
                      TopUpCase{"EarlyByOneCounterTick", 100, 10'000'000, {1}, {100, 1}},
                      TopUpCase{
                          "TopUpEarlyToo", 100, 10'000'000, {156'250, 150'000}, {100, 16, 15}},
                      TopUpCase{"OddCounterRate", 7, 3'579'545, {20'000}, {7, 6}},
                      TopUpCase{"OneMillisecondSleptNotAtAll", 1, 10'000'000, {10'000}, {1, 1}},
                      TopUpCase{"LongestFiniteDelayOnAFastCounter",
                                UINT32_MAX - 1,
                                3'000'000'000,
                                {3'000'000'000},
                                {UINT32_MAX - 1, 1000}},
                      // What is left rounds up past the longest finite sleep: never "forever".
                      TopUpCase{"SleptNotAtAllOnTheLongestDelayOnACoarseCounter",
                                UINT32_MAX - 1,
                                3,
                                {12'884'901},
                                {UINT32_MAX - 1, UINT32_MAX - 1, 334}}),
    [](const auto &info) { return info.param.name; });

// Even when the stand-in returns early: "forever" is never topped up.
TEST(TopUpForeverTest, ForeverIsOneSleepOfTheAllOnesDelay)
{
    FakeTime time{10'000'000, {156'250}};

    time.run(quarvel::kSleepForever);

    EXPECT_EQ(time.sleeps, std::vector<std::uint32_t>{UINT32_MAX});
}

}  // namespace
}  // namespace quarvel_test
