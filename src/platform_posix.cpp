// The platform layer on POSIX systems: printf, a detached pthread whose
// start routine has the requested stack size, and a monotonic sleep that
// outlasts signals.
#include "platform.h"

#include "posix_stack.h"
#include "thread_object.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <pthread.h>
#include <time.h>

namespace quarvel::platform {
namespace {

// pthread wants a routine returning void*; ThreadRoutine returns nothing.
void *posix_thread_main(void *record)
{
    ThreadRoutine(record);
    return nullptr;
}

// The one value the library keeps: the stack size asked for, worked out on
// the first start. Static TLS is laid out once at process start-up, so the
// value never changes; threads that race on the first start compute the same
// value, and relaxed order is all that a plain number needs.
std::atomic<std::size_t> kept_stack_request{0};

std::size_t stack_request(std::size_t usable)
{
    std::size_t request = kept_stack_request.load(std::memory_order_relaxed);
    if (__builtin_expect(request == 0, 0)) {
        request = stack_request_for(usable);
        kept_stack_request.store(request, std::memory_order_relaxed);
    }
    return request;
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
    // Never below the system's minimum, which the request includes; were it
    // refused all the same, the default stack (larger) would stay.
    pthread_attr_setstacksize(&attributes, stack_request(stack_size));
    pthread_t thread;
    pthread_create(&thread, &attributes, posix_thread_main, record);
    pthread_attr_destroy(&attributes);
}

void sleep_ms(std::uint32_t ms)
{
    // The monotonic clock, so that changes to the wall clock do not matter.
    // A signal handler that interrupts the sleep only makes us sleep again
    // for exactly the time that was left: later perhaps, never early.
    timespec left{static_cast<time_t>(ms / 1000U), static_cast<long>(ms % 1000U) * 1000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

}  // namespace quarvel::platform
