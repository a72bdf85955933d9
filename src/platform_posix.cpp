// The platform layer on POSIX systems: printf, a detached pthread with a
// requested stack size, and a monotonic sleep that outlasts signals.
#include "platform.h"

#include "thread_object.h"

#include <cerrno>
#include <cstdio>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace quarvel::platform {
namespace {

constexpr long kNanosPerSecond = 1000000000L;

// pthread wants a routine returning void*; ThreadRoutine returns nothing.
void *posix_thread_main(void *record)
{
    ThreadRoutine(record);
    return nullptr;
}

timespec monotonic_deadline_after(std::uint32_t ms)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000U);
    deadline.tv_nsec += static_cast<long>(ms % 1000U) * 1000000L;
    if (deadline.tv_nsec >= kNanosPerSecond) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= kNanosPerSecond;
    }
    return deadline;
}

}  // namespace

void print_message(const char *text)
{
    std::printf("%s", text);
}

void start_thread_routine(void *record, std::size_t stack_size)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (pthread_attr_setstacksize(&attributes, stack_size) != 0) {
        // Below this system's minimum: take the minimum rather than the
        // much larger default.
        pthread_attr_setstacksize(&attributes,
                                  static_cast<std::size_t>(sysconf(_SC_THREAD_STACK_MIN)));
    }
    pthread_t thread;
    pthread_create(&thread, &attributes, posix_thread_main, record);
    pthread_attr_destroy(&attributes);
}

void sleep_ms(std::uint32_t ms)
{
    // An absolute deadline on the monotonic clock: a signal handler that
    // interrupts the sleep only makes us sleep again until the same instant,
    // and changes to the wall clock do not matter.
    const timespec deadline = monotonic_deadline_after(ms);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace quarvel::platform
