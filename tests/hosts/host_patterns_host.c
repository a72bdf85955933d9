/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */
/*
 * What a host gets back from its starts, and a pattern hosts build on them,
 * for builds without the C++ suites (musl), where it checks what those check
 * of this:
 *   - rounds of start-and-wait leave no thread and, beyond a few stacks that
 *     the C library may keep for reuse, no address space behind, whether the
 *     callback returns, calls pthread_exit or cancels itself;
 *   - a periodic timer made of one-shot starts, each tick starting its own
 *     thread object again, keeps its period beside callbacks that delete
 *     their own objects, and no worker is left afterwards.
 * Prints what it saw (the measured numbers on standard error); the test
 * compares standard output byte for byte.
 */
#define _GNU_SOURCE
#include <quarvel.h>

#include "host_clock.h"
#include "thread_count.h"

#include <pthread.h>
#include <stdio.h>

#define ROUNDS 2000
#define WARM_UP_ROUNDS 20
/* The stacks of the few workers that overlapped at the end; a stack kept
 * per start would come to 2000 times 1 MiB or more. */
#define CACHED_STACKS_KIB (16 * 1024)
#define TIMERS 4
#define TICKS 300
#define SELF_DELETING 2000
/* Only a broken library makes a host wait this long for anything. */
#define GENEROUS_MS 30000

static int load(const int *counter)
{
    return __atomic_load_n(counter, __ATOMIC_SEQ_CST);
}

static void add_one(int *counter)
{
    __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

/* Waits until *counter reaches `count`; 0 if the generous wait ends first. */
static int wait_for(const int *counter, int count)
{
    for (int waited = 0; load(counter) < count; ++waited) {
        if (waited > GENEROUS_MS * 10) {
            return 0;
        }
        struct timespec tenth_of_a_ms = {0, 100000};
        nanosleep(&tenth_of_a_ms, NULL);
    }
    return 1;
}

/* The threads before the first start: the host's own, and an emulator's. */
static int threads_before;

/* Waits until no worker is left; 0 if one never ends. */
static int wait_for_workers_to_end(void)
{
    for (int waited = 0; thread_count() > threads_before; waited += 2) {
        if (waited > GENEROUS_MS) {
            return 0;
        }
        pause_ms(2);
    }
    return 1;
}

/* The mapped address space, the sum of the mappings. */
static long mapped_kib(void)
{
    FILE *maps = fopen("/proc/self/maps", "r");
    unsigned long long bytes = 0;
    char line[512];
    if (maps == NULL) {
        return -1;
    }
    while (fgets(line, sizeof line, maps) != NULL) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        if (sscanf(line, "%llx-%llx", &start, &end) == 2 && end > start) {
            bytes += end - start;
        }
    }
    fclose(maps);
    return (long)(bytes / 1024);
}

static int fail(const char *what)
{
    printf("host: FAILED: %s\n", what);
    return 1;
}

/* --- Rounds, and how each callback leaves --------------------------------- */

typedef struct {
    const char *how;
    void (*leave)(void);
    int left;
} Rounds;

static void by_returning(void) {}

static void by_pthread_exit(void)
{
    pthread_exit(NULL);
}

static void by_cancelling_itself(void)
{
    pthread_cancel(pthread_self());
    pthread_testcancel();
}

static void note_left(void *rounds)
{
    add_one(&((Rounds *)rounds)->left);
}

/* The cleanup handler counts the callback as left, whichever way it left. */
static void QUARVEL_CALL run_round(void *arg)
{
    Rounds *rounds = arg;
    pthread_cleanup_push(note_left, rounds);
    rounds->leave();
    pthread_cleanup_pop(1);
}

static int run_rounds(ThreadObject *thread, Rounds *rounds, int count)
{
    for (int i = 0; i < count; ++i) {
        const int left_before = load(&rounds->left);
        quarvel_StartThread(thread, 0);
        if (!wait_for(&rounds->left, left_before + 1)) {
            return 0;
        }
    }
    return 1;
}

static int check_rounds(Rounds *rounds)
{
    ThreadObject *thread = quarvel_NewThread();
    if (thread == NULL) {
        return fail("no thread object");
    }
    quarvel_RegisterCallback(thread, run_round, rounds);
    if (!run_rounds(thread, rounds, WARM_UP_ROUNDS) || !wait_for_workers_to_end()) {
        return fail("the first rounds did not end");
    }
    const long before_kib = mapped_kib();
    if (!run_rounds(thread, rounds, ROUNDS)) {
        return fail("a callback did not leave");
    }
    if (!wait_for_workers_to_end()) {
        return fail("workers still running after the rounds");
    }
    const long after_kib = mapped_kib();
    quarvel_DeleteThread(thread);
    fprintf(stderr, "host: %d rounds, callbacks %s: address space %ld KiB before, %ld KiB after\n",
            ROUNDS, rounds->how, before_kib, after_kib);
    if (before_kib < 0 || after_kib - before_kib > CACHED_STACKS_KIB) {
        return fail("address space kept after the rounds");
    }
    printf("host: %d rounds, callbacks %s: no thread or address space kept\n", ROUNDS, rounds->how);
    return 0;
}

/* --- A periodic timer beside self-deleting callbacks ---------------------- */

typedef struct {
    ThreadObject *thread;
    unsigned period_ms;
    int ticks_left;
    double started_at_ms;
    int ticks;
    int early;
    int *all_ticks;
} Timer;

/* Each tick starts the timer's record again, which the record allows once
 * its callback has begun; the last tick does not. */
static void QUARVEL_CALL tick(void *arg)
{
    Timer *timer = arg;
    const double now = now_ms();
    int *all_ticks = timer->all_ticks;
    timer->early += now - timer->started_at_ms < (double)timer->period_ms;
    ++timer->ticks;
    if (--timer->ticks_left > 0) {
        timer->started_at_ms = now_ms();
        quarvel_StartThread(timer->thread, timer->period_ms);
    }
    /* Last: once every tick is counted, the host may end the timer. */
    add_one(all_ticks);
}

typedef struct {
    ThreadObject *thread;
    int *runs;
} SelfDeleting;

static void QUARVEL_CALL delete_own_object(void *arg)
{
    SelfDeleting *self = arg;
    int *runs = self->runs;
    quarvel_DeleteThread(self->thread);
    add_one(runs);
}

static int check_timer(void)
{
    static const unsigned periods[TIMERS] = {0, 1, 2, 5};
    static Timer timers[TIMERS];
    static SelfDeleting others[SELF_DELETING];
    static int all_ticks;
    static int deleted;
    for (int i = 0; i < TIMERS; ++i) {
        Timer timer = {quarvel_NewThread(), periods[i], TICKS, 0.0, 0, 0, &all_ticks};
        timers[i] = timer;
        quarvel_RegisterCallback(timers[i].thread, tick, &timers[i]);
    }
    for (int i = 0; i < SELF_DELETING; ++i) {
        SelfDeleting other = {quarvel_NewThread(), &deleted};
        others[i] = other;
        quarvel_RegisterCallback(others[i].thread, delete_own_object, &others[i]);
    }
    for (int i = 0; i < TIMERS; ++i) {
        timers[i].started_at_ms = now_ms();
        quarvel_StartThread(timers[i].thread, timers[i].period_ms);
    }
    for (int i = 0; i < SELF_DELETING; ++i) {
        quarvel_StartThread(others[i].thread, (unsigned)(i % 10));
    }
    if (!wait_for(&all_ticks, TIMERS * TICKS) || !wait_for(&deleted, SELF_DELETING)) {
        return fail("ticks or self-deleting callbacks missing");
    }
    if (!wait_for_workers_to_end()) {
        return fail("workers still running after the timers");
    }
    for (int i = 0; i < TIMERS; ++i) {
        if (timers[i].ticks != TICKS) {
            return fail("a timer lost or doubled ticks");
        }
        if (timers[i].early != 0) {
            return fail("a timer ticked early");
        }
        quarvel_DeleteThread(timers[i].thread);
    }
    printf("host: %d timers ticked %d times each, never early, beside %d callbacks deleting their "
           "own objects; no worker left\n",
           TIMERS, TICKS, SELF_DELETING);
    return 0;
}

int main(void)
{
    static Rounds rounds[] = {
        {"returning", by_returning, 0},
        {"calling pthread_exit", by_pthread_exit, 0},
        {"cancelling themselves", by_cancelling_itself, 0},
    };
    threads_before = thread_count();
    for (size_t i = 0; i < sizeof rounds / sizeof rounds[0]; ++i) {
        if (check_rounds(&rounds[i]) != 0) {
            return 1;
        }
    }
    return check_timer();
}
