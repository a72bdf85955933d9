/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * The C library as a worker sees it (worker_calls.c): this program defines
 * the calls that the library's sleep makes, which the dynamic loader binds
 * the library to before the C library's own (and a static library's
 * objects are linked against), so that a case can make the worker's clock
 * unreadable or its sleeps refused, and count what the worker calls. A
 * seccomp filter cannot do the first (the clock is read in the vDSO) nor
 * the counting, and qemu-user refuses filters altogether.
 *
 * Only a worker's calls are answered so: threads of the host's own say so
 * with as_a_host_thread(), and pass every call through as it is.
 */
#ifndef QUARVEL_WORKER_CALLS_H
#define QUARVEL_WORKER_CALLS_H

/* What the C library answers a worker, one bit each. */
enum {
    /* clock_gettime fails (EPERM), as where a filter refuses the system
     * call and the vDSO is not used. */
    WORKER_CLOCK_UNREADABLE = 1,
    /* clock_nanosleep answers EPERM. */
    WORKER_CLOCK_NANOSLEEP_REFUSED = 2,
    /* poll fails with EPERM. */
    WORKER_POLL_REFUSED = 4,
    /* pthread_cond_timedwait answers EINVAL, an error that no wait the
     * library makes can have. */
    WORKER_TIMED_WAIT_FAILS = 8,
};

typedef struct {
    int clock_readings;
    int clock_nanosleeps;
    int polls;
    /* Polls with a timeout of 0, which only look: a worker that makes them
     * spins. */
    int polls_that_do_not_wait;
    int timed_waits;
} WorkerCalls;

/* Before the start: what the worker's calls get from now on. */
void answer_worker_calls(int answers);

/* The calling thread is the host's: its calls pass through, uncounted. */
void as_a_host_thread(void);

/* What the workers have called so far. */
WorkerCalls worker_calls(void);

#endif
