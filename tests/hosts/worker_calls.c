/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * The calls of the library's sleep, defined by the program (worker_calls.h
 * says why). Each counts a worker's call, answers it as the case says, or
 * passes it on to the definition that comes after this program's (the C
 * library's, or a sanitizer's in front of it).
 *
 * A 32-bit target with 64-bit time calls these under other names, which
 * the C library's headers give the declarations below: the definitions
 * take those names, and the definitions passed on to are looked up by them.
 */
#define _GNU_SOURCE
/* The checked forms of the C library's headers would define poll here. */
#undef _FORTIFY_SOURCE
#include "worker_calls.h"

#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
/* glibc with _TIME_BITS=64 */
#define CLOCK_GETTIME_NAME "__clock_gettime64"
#define CLOCK_NANOSLEEP_NAME "__clock_nanosleep_time64"
#define COND_TIMEDWAIT_NAME "__pthread_cond_timedwait64"
#elif defined(_REDIR_TIME64) && _REDIR_TIME64
/* musl on a 32-bit target */
#define CLOCK_GETTIME_NAME "__clock_gettime64"
#define CLOCK_NANOSLEEP_NAME "__clock_nanosleep_time64"
#define COND_TIMEDWAIT_NAME "__pthread_cond_timedwait_time64"
#else
#define CLOCK_GETTIME_NAME "clock_gettime"
#define CLOCK_NANOSLEEP_NAME "clock_nanosleep"
#define COND_TIMEDWAIT_NAME "pthread_cond_timedwait"
#endif

/* Initial-exec: the program's own thread-local storage, which is there for
 * every thread from its first instruction on. */
static __thread int host_thread __attribute__((tls_model("initial-exec")));
static int answers;
static WorkerCalls calls;

void answer_worker_calls(int worker_answers)
{
    __atomic_store_n(&answers, worker_answers, __ATOMIC_RELAXED);
}

void as_a_host_thread(void)
{
    host_thread = 1;
}

WorkerCalls worker_calls(void)
{
    WorkerCalls seen;
    seen.clock_readings = __atomic_load_n(&calls.clock_readings, __ATOMIC_RELAXED);
    seen.clock_nanosleeps = __atomic_load_n(&calls.clock_nanosleeps, __ATOMIC_RELAXED);
    seen.polls = __atomic_load_n(&calls.polls, __ATOMIC_RELAXED);
    seen.polls_that_do_not_wait = __atomic_load_n(&calls.polls_that_do_not_wait, __ATOMIC_RELAXED);
    seen.timed_waits = __atomic_load_n(&calls.timed_waits, __ATOMIC_RELAXED);
    return seen;
}

/* Counts a worker's call; true where the case answers it with a failure. */
static int worker_call_fails(int *count, int answer)
{
    if (host_thread) {
        return 0;
    }
    __atomic_fetch_add(count, 1, __ATOMIC_RELAXED);
    return (__atomic_load_n(&answers, __ATOMIC_RELAXED) & answer) != 0;
}

/* The definition after this program's, looked up once. Before glibc 2.34,
 * dlsym found pthread_cond_timedwait's oldest version, made for another
 * layout of pthread_cond_t, which returns at once on today's: there the
 * version that programs link to is asked for by name first. (Not later:
 * that would pass by a sanitizer's interceptor, which dlsym finds.) */
static void *next_definition(const char *name, void **kept)
{
    void *found = __atomic_load_n(kept, __ATOMIC_ACQUIRE);
#if defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ < 34
    if (found == NULL) {
        found = dlvsym(RTLD_NEXT, name, "GLIBC_2.3.2");
    }
#endif
    if (found == NULL) {
        found = dlsym(RTLD_NEXT, name);
        if (found == NULL) {
            fprintf(stderr, "FAILED: no %s after this program's: %s\n", name, dlerror());
            abort();
        }
        __atomic_store_n(kept, found, __ATOMIC_RELEASE);
    }
    return found;
}

int clock_gettime(clockid_t clock, struct timespec *now)
{
    if (worker_call_fails(&calls.clock_readings, WORKER_CLOCK_UNREADABLE)) {
        errno = EPERM;
        return -1;
    }
    static void *kept;
    int (*next)(clockid_t, struct timespec *);
    void *found = next_definition(CLOCK_GETTIME_NAME, &kept);
    memcpy(&next, &found, sizeof next);
    return next(clock, now);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *time, struct timespec *left)
{
    if (worker_call_fails(&calls.clock_nanosleeps, WORKER_CLOCK_NANOSLEEP_REFUSED)) {
        return EPERM;
    }
    static void *kept;
    int (*next)(clockid_t, int, const struct timespec *, struct timespec *);
    void *found = next_definition(CLOCK_NANOSLEEP_NAME, &kept);
    memcpy(&next, &found, sizeof next);
    return next(clock, flags, time, left);
}

int poll(struct pollfd *descriptors, nfds_t count, int timeout_ms)
{
    if (!host_thread && timeout_ms == 0) {
        __atomic_fetch_add(&calls.polls_that_do_not_wait, 1, __ATOMIC_RELAXED);
    }
    if (worker_call_fails(&calls.polls, WORKER_POLL_REFUSED)) {
        errno = EPERM;
        return -1;
    }
    static void *kept;
    int (*next)(struct pollfd *, nfds_t, int);
    void *found = next_definition("poll", &kept);
    memcpy(&next, &found, sizeof next);
    return next(descriptors, count, timeout_ms);
}

int pthread_cond_timedwait(pthread_cond_t *restrict condition, pthread_mutex_t *restrict lock,
                           const struct timespec *restrict deadline)
{
    if (worker_call_fails(&calls.timed_waits, WORKER_TIMED_WAIT_FAILS)) {
        return EINVAL;
    }
    static void *kept;
    int (*next)(pthread_cond_t *, pthread_mutex_t *, const struct timespec *);
    void *found = next_definition(COND_TIMEDWAIT_NAME, &kept);
    memcpy(&next, &found, sizeof next);
    return next(condition, lock, deadline);
}
