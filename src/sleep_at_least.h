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

// Milliseconds still to wait from `now` to `deadline`, rounded up, so a top-up
// never ends short by a fraction of a millisecond.
inline std::uint32_t ms_left(std::int64_t now, std::int64_t deadline, std::int64_t ticks_per_second)
{
    const std::int64_t ticks = deadline - now;
    const std::int64_t ms = ticks / ticks_per_second * 1000 +
                            (ticks % ticks_per_second * 1000 + ticks_per_second - 1) / ticks_per_second;
    return static_cast<std::uint32_t>(ms);
}

// Sleeps with `sleep(ms)` until `now_ticks()` (a monotonic counter of
// `ticks_per_second`) says `delay_ms` have passed since the call. The first
// sleep is asked for the whole delay, so a sleep that keeps its word is
// called once; `kSleepForever` is passed on as it is, once.
template <typename Sleep, typename NowTicks>
void sleep_at_least(std::uint32_t delay_ms, Sleep sleep, NowTicks now_ticks, std::int64_t ticks_per_second)
{
    if (delay_ms == kSleepForever) {
        sleep(delay_ms);
        return;
    }
    const std::int64_t start = now_ticks();
    // Split so that large counter rates cannot overflow the product.
    const std::int64_t deadline = start + delay_ms / 1000 * ticks_per_second +
                                  (delay_ms % 1000 * ticks_per_second + 999) / 1000;
    sleep(delay_ms);
    for (std::int64_t now = now_ticks(); now < deadline; now = now_ticks()) {
        sleep(ms_left(now, deadline, ticks_per_second));
    }
}

}  // namespace quarvel

#endif
