// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// A full delay from a sleep that may end early. Some platform sleeps round
// to the clock tick and may return up to one tick before the time asked;
// read against a monotonic tick counter, they are topped up until the whole
// delay has passed.
#ifndef QUARVEL_SLEEP_AT_LEAST_H
#define QUARVEL_SLEEP_AT_LEAST_H

#include <cstdint>

namespace quarvel {

// The all-ones delay is "forever" to the platform sleeps that take one.
inline constexpr std::uint32_t kSleepForever = UINT32_MAX;

// 64-bit arithmetic made of 32 x 32-bit products and one-bit shifts, which
// every x86 compiler emits inline: a 32-bit DLL then needs no helper of a
// compiler runtime (libgcc, or the C runtime's _allmul and _aulldiv) for it.

// a * b; the counter rates of real machines keep it far from overflowing.
inline std::uint64_t multiply(std::uint32_t a, std::uint64_t b)
{
    const std::uint64_t low = static_cast<std::uint64_t>(a) * static_cast<std::uint32_t>(b);
    const std::uint64_t high = static_cast<std::uint64_t>(a) * static_cast<std::uint32_t>(b >> 32);
    return low + (high << 32);
}

// n / d rounded up (d > 0, below 2^63), by long division one bit at a time.
inline std::uint64_t divide_rounding_up(std::uint64_t n, std::uint64_t d)
{
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
    for (int bit = 0; bit < 64; ++bit) {
        remainder = (remainder << 1) | (n >> 63);
        n <<= 1;
        quotient <<= 1;
        if (remainder >= d) {
            remainder -= d;
            quotient |= 1;
        }
    }
    return remainder != 0 ? quotient + 1 : quotient;
}

// Milliseconds still to wait from `now` to `deadline`, rounded up, so a top-up
// never ends short by a fraction of a millisecond.
inline std::uint32_t ms_left(std::int64_t now, std::int64_t deadline, std::int64_t ticks_per_second)
{
    const auto ticks = static_cast<std::uint64_t>(deadline - now);
    const std::uint64_t ms =
        divide_rounding_up(multiply(1000, ticks), static_cast<std::uint64_t>(ticks_per_second));
    // Never the all-ones "forever", even after a sleep that slept not at all.
    return ms < kSleepForever ? static_cast<std::uint32_t>(ms) : kSleepForever - 1;
}

// Sleeps with `sleep(ms)` until `now_ticks()` (a monotonic counter of
// `ticks_per_second`) says `delay_ms` have passed since the call. The first
// sleep is asked for the whole delay, so a sleep that keeps its word is
// called once; `kSleepForever` is passed on as it is, once.
template <typename Sleep, typename NowTicks>
void sleep_at_least(std::uint32_t delay_ms, Sleep sleep, NowTicks now_ticks,
                    std::int64_t ticks_per_second)
{
    if (delay_ms == kSleepForever) {
        sleep(delay_ms);
        return;
    }
    const std::int64_t start = now_ticks();
    const std::int64_t deadline =
        start + static_cast<std::int64_t>(divide_rounding_up(
                    multiply(delay_ms, static_cast<std::uint64_t>(ticks_per_second)), 1000));
    sleep(delay_ms);
    for (std::int64_t now = now_ticks(); now < deadline; now = now_ticks()) {
        sleep(ms_left(now, deadline, ticks_per_second));
    }
}

}  // namespace quarvel

#endif
