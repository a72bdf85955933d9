// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Time spans for timing checks. GoogleTest prints a std::chrono duration or
// time point as its raw bytes ("8-byte object <4B-BD ...>"); a Span prints
// in milliseconds ("19.874 ms"), so that a failed check says how early or
// how late:
//   EXPECT_GE(elapsed(started, run.at), ms(delay_ms)) << "the callback ran early";
#ifndef QUARVEL_TEST_SPAN_H
#define QUARVEL_TEST_SPAN_H

#include <chrono>
#include <cstdint>
#include <ios>
#include <ostream>

namespace quarvel_test {

class Span {
public:
    // Kept in whole nanoseconds, so that a lower bound stays exact.
    template <typename Rep, typename Period>
    constexpr explicit Span(std::chrono::duration<Rep, Period> span)
        : nanoseconds_(std::chrono::duration_cast<std::chrono::nanoseconds>(span))
    {
    }

    friend constexpr bool operator<(Span a, Span b) { return a.nanoseconds_ < b.nanoseconds_; }
    friend constexpr bool operator>(Span a, Span b) { return b < a; }
    friend constexpr bool operator<=(Span a, Span b) { return !(b < a); }
    friend constexpr bool operator>=(Span a, Span b) { return !(a < b); }

    friend std::ostream &operator<<(std::ostream &out, Span span)
    {
        const std::ios_base::fmtflags flags = out.flags();
        const std::streamsize precision = out.precision();
        out << std::fixed;
        out.precision(3);
        out << std::chrono::duration<double, std::milli>(span.nanoseconds_).count() << " ms";
        out.flags(flags);
        out.precision(precision);
        return out;
    }

private:
    std::chrono::nanoseconds nanoseconds_;
};

// From `from` to `to` on one clock.
template <typename TimePoint> constexpr Span elapsed(TimePoint from, TimePoint to)
{
    return Span(to - from);
}

constexpr Span ms(std::uint32_t count)
{
    return Span(std::chrono::milliseconds(count));
}

}  // namespace quarvel_test

#endif
