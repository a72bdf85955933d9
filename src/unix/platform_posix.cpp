// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The platform layer on POSIX systems: printf, a detached pthread whose
// start routine has the requested stack size, and a sleep towards a
// deadline on the monotonic clock that outlasts signals and sandboxes.
#include "platform.h"

#include "posix_stack.h"
#include "thread_object.h"

// C headers and the compiler's built-ins only: a musl build has no C++
// library headers.
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <time.h>

namespace quarvel::platform {
namespace {

// pthread wants a routine returning void*; ThreadRoutine returns nothing.
void *posix_thread_main(void *record)
{
    ThreadRoutine(record);
    return nullptr;
}

// What a Windows worker's callback has: _beginthread's size is only the
// first commit of a stack that grows to the program's reserve, 1 MiB by
// default. Linux commits a thread's stack page by page as it is touched, as
// Windows commits its reserve, so the same room costs a worker no more than
// the pages its callback uses, and a callback that runs an interpreter or a
// virtual machine (a JVM attaching the thread, Python compiling) has the
// room it has on Windows. The size asked for is never cut below.
constexpr std::size_t kWindowsDefaultStackReserve = std::size_t{1024} * 1024;

std::size_t callback_room(std::size_t asked)
{
    return asked > kWindowsDefaultStackReserve ? asked : kWindowsDefaultStackReserve;
}

// The one value the library keeps: the stack size asked for, worked out on
// the first start. Static TLS is laid out once at process start-up, so the
// value never changes; threads that race on the first start compute the same
// value, and relaxed order is all that a plain number needs.
std::size_t kept_stack_request = 0;

std::size_t stack_request(std::size_t usable)
{
    std::size_t request = __atomic_load_n(&kept_stack_request, __ATOMIC_RELAXED);
    if (__builtin_expect(request == 0, 0)) {
        request = stack_request_for(callback_room(usable));
        __atomic_store_n(&kept_stack_request, request, __ATOMIC_RELAXED);
    }
    return request;
}

// The second try, on the default stack: off the path of every start.
__attribute__((noinline, cold)) void start_on_default_stack(void *record)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    pthread_create(&thread, &attributes, posix_thread_main, record);
    pthread_attr_destroy(&attributes);
}

constexpr long kNanosecondsPerSecond = 1000000000L;
constexpr long kNanosecondsPerMillisecond = 1000000L;

// The monotonic clock, so that changes to the wall clock do not matter.
// It is read through the vDSO, out of any seccomp filter's sight, wherever
// the machine's clock source allows (elsewhere it is a system call that a
// sandbox must allow for anything that measures time). False where it
// cannot be read: a filter that refuses that call, or a clock past 2^31 s
// with a 32-bit time_t (glibc before 2.34 on 32-bit targets), which glibc
// answers with EOVERFLOW, or older ones with a reading wrapped below zero,
// which the monotonic clock never has.
bool read_monotonic_clock(timespec &now)
{
    return clock_gettime(CLOCK_MONOTONIC, &now) == 0 && now.tv_sec >= 0;
}

// `time` moved on by `ms`; false where that does not fit in time_t (with
// 32 bits, past 2^31 s), rather than a deadline wrapped into the past.
bool later_by_ms(timespec &time, std::uint32_t ms)
{
    auto seconds = static_cast<time_t>(ms / 1000U);
    time.tv_nsec += static_cast<long>(ms % 1000U) * kNanosecondsPerMillisecond;
    if (time.tv_nsec >= kNanosecondsPerSecond) {
        time.tv_nsec -= kNanosecondsPerSecond;
        ++seconds;
    }
    return !__builtin_add_overflow(time.tv_sec, seconds, &time.tv_sec);
}

bool is_at_or_past(const timespec &time, const timespec &deadline)
{
    return time.tv_sec > deadline.tv_sec ||
           (time.tv_sec == deadline.tv_sec && time.tv_nsec >= deadline.tv_nsec);
}

// Milliseconds from `now` to `deadline` (not yet reached), rounded up so that
// a wait for them does not end short of it, and at most what poll takes.
int ms_until(const timespec &now, const timespec &deadline)
{
    const long long ns =
        static_cast<long long>(deadline.tv_sec - now.tv_sec) * kNanosecondsPerSecond +
        (deadline.tv_nsec - now.tv_nsec);
    const long long ms = (ns + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond;
    return ms < INT_MAX ? static_cast<int>(ms) : INT_MAX;
}

// A worker that has no means of measuring its delay but a processor:
// blocked for good on a condition that nothing signals, rather than ending
// the delay early or spinning. A futex wait, which no filter that lets
// threads run at all refuses.
[[noreturn]] __attribute__((noinline, cold)) void wait_for_ever()
{
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t never = PTHREAD_COND_INITIALIZER;
    pthread_mutex_lock(&lock);
    for (;;) {
        pthread_cond_wait(&never, &lock);
    }
}

// Where there is no deadline to sleep towards, because the clock cannot be
// read or the deadline does not fit in time_t: the whole delay in relative
// sleeps, which need no reading of the clock. clock_nanosleep, which an
// interruption leaves with the time it has still to sleep; where a filter
// refuses it, poll, which an interruption makes wait its whole part again
// (later, never early); where poll is refused too, the worker waits for good,
// since a timed wait on a futex needs a reading of the clock to wait
// towards. Off the path of every sleep.
__attribute__((noinline, cold)) void sleep_without_a_deadline(std::uint32_t ms)
{
    timespec left{static_cast<time_t>(ms / 1000U),
                  static_cast<long>(ms % 1000U) * kNanosecondsPerMillisecond};
    int slept = 0;
    while ((slept = clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left)) == EINTR) {
    }
    if (slept == 0) {
        return;
    }
    auto ms_left = static_cast<unsigned long long>(left.tv_sec) * 1000U +
                   static_cast<unsigned long long>((left.tv_nsec + kNanosecondsPerMillisecond - 1) /
                                                   kNanosecondsPerMillisecond);
    while (ms_left > 0) {
        const int part = ms_left < INT_MAX ? static_cast<int>(ms_left) : INT_MAX;
        if (poll(nullptr, 0, part) == 0) {
            ms_left -= static_cast<unsigned long long>(part);
        } else if (errno != EINTR) {
            wait_for_ever();
        }
    }
}

// Waits on `never`, which nothing signals, with `lock` held, until the
// clock reads at or past the deadline: true then, false once the clock can
// no longer be read. A wake-up before the deadline (spurious, or a signal
// where the C library reports one) only waits again. Any other failure of
// the timed wait leaves nothing but a processor to measure the delay with:
// never early, never spinning, the worker then waits for good.
bool wait_for_the_deadline(pthread_cond_t &never, pthread_mutex_t &lock, const timespec &deadline)
{
    timespec now{};
    while (read_monotonic_clock(now)) {
        if (is_at_or_past(now, deadline)) {
            return true;
        }
        const int waited = pthread_cond_timedwait(&never, &lock, &deadline);
        if (waited != 0 && waited != ETIMEDOUT && waited != EINTR) {
            wait_for_ever();
        }
    }
    return false;
}

// Where a filter refuses poll as well: a timed wait on a futex, which no
// filter that lets threads run at all refuses, towards the same deadline,
// on a condition of the worker's own whose clock is the monotonic one (a
// change to the wall clock moves nothing). A clock that can no longer be
// read leaves the whole delay to relative sleeps. Off the path of every
// sleep.
__attribute__((noinline, cold)) void wait_on_a_futex_until(const timespec &deadline,
                                                           std::uint32_t ms)
{
    pthread_condattr_t attributes;
    if (pthread_condattr_init(&attributes) != 0) {
        wait_for_ever();
    }
    pthread_cond_t never;
    const bool made = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
                      pthread_cond_init(&never, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
    if (!made) {
        wait_for_ever();
    }
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&lock);
    const bool reached = wait_for_the_deadline(never, lock, deadline);
    pthread_mutex_unlock(&lock);
    pthread_cond_destroy(&never);
    if (!reached) {
        sleep_without_a_deadline(ms);
    }
}

// For a sandbox whose seccomp filter refuses clock_nanosleep (EPERM, ENOSYS,
// or any other error): the delay still ends only at the deadline. First poll
// with no descriptors, a sleep of another system call (poll or ppoll), which
// filters that refuse the sleep let through for event loops; if that is
// refused too, a timed wait on a futex. A clock that can no longer be read
// leaves the whole delay to relative sleeps. Off the path of every sleep.
__attribute__((noinline, cold)) void wait_without_clock_nanosleep(const timespec &deadline,
                                                                  std::uint32_t ms)
{
    timespec now{};
    while (read_monotonic_clock(now)) {
        if (is_at_or_past(now, deadline)) {
            return;
        }
        if (poll(nullptr, 0, ms_until(now, deadline)) < 0 && errno != EINTR) {
            wait_on_a_futex_until(deadline, ms);
            return;
        }
    }
    sleep_without_a_deadline(ms);
}

}  // namespace

void print_message(const char *text)
{
    printf("%s", text);
}

void start_thread_routine(void *record, std::size_t stack_size)
{
    pthread_attr_t attributes;
    if (__builtin_expect(pthread_attr_init(&attributes) != 0, 0)) {
        return;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Never below the system's minimum, which the request includes.
    pthread_attr_setstacksize(&attributes, stack_request(stack_size));
    pthread_t thread;
    // pthread_create refuses a size (EINVAL) that leaves too little once the
    // C library has taken its share, should the request still fall short of
    // it: then the default stack, which is larger, so that the callback
    // runs. A refusal for want of resources (EAGAIN) stays a silent
    // non-start: a second try would only ask for more.
    const int created = pthread_create(&thread, &attributes, posix_thread_main, record);
    if (__builtin_expect(created == EINVAL, 0)) {
        pthread_attr_destroy(&attributes);
        start_on_default_stack(record);
        return;
    }
    pthread_attr_destroy(&attributes);
}

void sleep_ms(std::uint32_t ms)
{
    // Towards a deadline fixed once: a signal handler that interrupts the
    // sleep (with SA_RESTART or without) only makes us sleep again towards
    // the same deadline, so that neither the time spent in handlers nor the
    // timer slack of each new sleep adds up. Only a clock reading at or past
    // the deadline ends the delay: later perhaps, never early. A clock that
    // cannot be read, at the start or later, never ends it: the whole delay
    // is then slept again without a deadline.
    timespec deadline{};
    if (__builtin_expect(!read_monotonic_clock(deadline) || !later_by_ms(deadline, ms), 0)) {
        sleep_without_a_deadline(ms);
        return;
    }
    timespec now{};
    do {
        const int slept = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        if (__builtin_expect(slept != 0 && slept != EINTR, 0)) {
            wait_without_clock_nanosleep(deadline, ms);
            return;
        }
        if (__builtin_expect(!read_monotonic_clock(now), 0)) {
            sleep_without_a_deadline(ms);
            return;
        }
    } while (!is_at_or_past(now, deadline));
}

}  // namespace quarvel::platform
