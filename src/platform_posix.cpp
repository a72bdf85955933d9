// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The platform layer on POSIX systems: printf, a detached pthread whose
// start routine has the requested stack size, and a monotonic sleep that
// outlasts signals.
#include "platform.h"

#include "posix_stack.h"
#include "thread_object.h"

// C headers and the compiler's built-ins only: a musl build has no C++
// library headers.
#include <errno.h>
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

// The one value the library keeps: the stack size asked for, worked out on
// the first start. Static TLS is laid out once at process start-up, so the
// value never changes; threads that race on the first start compute the same
// value, and relaxed order is all that a plain number needs.
std::size_t kept_stack_request = 0;

std::size_t stack_request(std::size_t usable)
{
    std::size_t request = __atomic_load_n(&kept_stack_request, __ATOMIC_RELAXED);
    if (__builtin_expect(request == 0, 0)) {
        request = stack_request_for(usable);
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
    // The monotonic clock, so that changes to the wall clock do not matter.
    // A signal handler that interrupts the sleep only makes us sleep again
    // for exactly the time that was left: later perhaps, never early.
    timespec left{static_cast<time_t>(ms / 1000U), static_cast<long>(ms % 1000U) * 1000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

}  // namespace quarvel::platform
