/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * delay_host CASE [DELAY_MS [GIVE_UP_MS]]: one start (or a few, one after
 * another) in an environment that real hosts give their threads, a case of
 * the table below: a sandbox whose seccomp filter refuses the sleeping
 * system calls, a storm of signals, a large timer slack, a monotonic clock
 * that reads past what a 32-bit time_t holds, a C library that refuses the
 * sleeps or cannot read the clock (worker_calls.h). The callback must run
 * no earlier than the delay after the start (strict) and no later than the
 * case's bound after that (generous); where the case watches for less time
 * than its delay, or the worker has nothing to measure its delay with, it
 * must not run at all. Where the case says so, the worker must sleep
 * rather than take a processor, or sleep in clock_nanosleep alone; no case
 * lets it poll with a timeout of 0, which only spins. Prints what it saw;
 * exits 0 when all of that holds, 1 when not, and 0 with "SKIPPED: reason"
 * where the environment cannot be made (qemu-user refuses seccomp filters;
 * a time namespace needs root or user namespaces). DELAY_MS and GIVE_UP_MS
 * (how long to wait for the callback after the start) are for measuring by
 * hand.
 *
 * A starter thread makes the environment and then calls quarvel_StartThread:
 * the worker inherits its seccomp filter, timer slack and signal mask, while
 * the main thread, which keeps its own, sends the signals and waits. The
 * clock is moved before any thread starts, for the whole process: it runs
 * the case in a time namespace of its own, as
 * `unshare --time --monotonic OFFSET --fork` would, with the offset worked
 * out from the clock's reading so that the case starts where it says.
 */
#define _GNU_SOURCE
#include <quarvel.h>

#include "host_clock.h"
#include "worker_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Which system calls the case's filter answers with its error. */
typedef enum {
    REFUSE_NOTHING,
    /* The sleep that the worker makes. */
    REFUSE_CLOCK_NANOSLEEP,
    /* Every system call that can wait for a time (futex aside, which
     * threads cannot do without). */
    REFUSE_EVERY_TIMED_WAIT,
    /* The same, and the processor cannot even be given away. */
    REFUSE_EVERY_TIMED_WAIT_AND_SCHED_YIELD,
} Refusal;

typedef struct {
    const char *name;
    unsigned delay_ms;
    Refusal refused;
    int refused_errno;
    unsigned long timer_slack_ns; /* 0: the default */
    unsigned signal_period_us;    /* 0: no signals */
    unsigned late_bound_ms;
    /* Where CLOCK_MONOTONIC reads at the start, in seconds (0: where the
     * machine has it). */
    long long clock_at_s;
    /* How long to watch for the callback after the start, where that is
     * shorter than the delay: then it must not run at all (0: until the
     * delay and the bound have passed, and 2 s more). */
    unsigned watch_ms;
    /* What the C library answers the worker: WORKER_... bits. */
    int worker_answers;
    /* Starts one after another, each checked as above (0: one): where code
     * runs slowly the first time (an emulator translating it), only later
     * starts show what the worker does in the last millisecond. */
    unsigned starts;
    /* The worker has no means of measuring its delay but a processor: the
     * callback must not run while the case watches. */
    int never_runs;
    /* The worker must wait in clock_nanosleep alone, however often
     * signals interrupt it: no poll, no timed wait on a condition. */
    int sleeps_in_clock_nanosleep_alone;
    /* The worker must sleep: the process may take a processor for at most
     * half of the time it waits for the callback, and 50 ms more (for what
     * an emulator translates the first time the worker runs it). */
    int sleeps;
} DelayCase;

#define MS 1000000UL
#define COUNT(array) (sizeof(array) / sizeof((array)[0]))

/* Where a 32-bit time_t ends (2^31 s, 68 years): the clock just before it
 * and past it, as a long-running machine or a checkpoint restored on
 * another one has it. */
#define TIME32_END_S 2147483648LL

/* One line a case; each is a CTest test (delay_hosts.cmake). */
static const DelayCase cases[] = {
    /* The worker sleeps in poll instead. */
    {.name = "clock_nanosleep_refused_with_eperm",
     .delay_ms = 300,
     .refused = REFUSE_CLOCK_NANOSLEEP,
     .refused_errno = EPERM,
     .late_bound_ms = 500,
     .sleeps = 1},
    {.name = "clock_nanosleep_refused_with_enosys",
     .delay_ms = 300,
     .refused = REFUSE_CLOCK_NANOSLEEP,
     .refused_errno = ENOSYS,
     .late_bound_ms = 500,
     .sleeps = 1},
    {.name = "clock_nanosleep_refused_with_einval",
     .delay_ms = 300,
     .refused = REFUSE_CLOCK_NANOSLEEP,
     .refused_errno = EINVAL,
     .late_bound_ms = 500,
     .sleeps = 1},
    /* The worker waits on a futex instead, towards the same deadline. */
    {.name = "every_timed_wait_refused",
     .delay_ms = 300,
     .refused = REFUSE_EVERY_TIMED_WAIT,
     .refused_errno = EPERM,
     .late_bound_ms = 500,
     .sleeps = 1},
    {.name = "every_timed_wait_and_sched_yield_refused",
     .delay_ms = 300,
     .refused = REFUSE_EVERY_TIMED_WAIT_AND_SCHED_YIELD,
     .refused_errno = ENOSYS,
     .late_bound_ms = 500,
     .sleeps = 1},
    /* Interrupted in whatever it waits with instead. */
    {.name = "clock_nanosleep_refused_in_a_signal_storm",
     .delay_ms = 300,
     .refused = REFUSE_CLOCK_NANOSLEEP,
     .refused_errno = EPERM,
     .signal_period_us = 100,
     .late_bound_ms = 500},
    {.name = "every_timed_wait_refused_in_a_signal_storm",
     .delay_ms = 300,
     .refused = REFUSE_EVERY_TIMED_WAIT,
     .refused_errno = EPERM,
     .signal_period_us = 100,
     .late_bound_ms = 500},
    /* About 10,000 signals a second: a sleep restarted with the time left
     * loses a little at every one of them (half a second to more than a
     * second in all, by machine). */
    {.name = "signal_storm",
     .delay_ms = 1000,
     .signal_period_us = 100,
     .late_bound_ms = 200,
     .sleeps_in_clock_nanosleep_alone = 1},
    /* A signal every millisecond with a 50 ms timer slack: each restarted
     * sleep is stretched by the slack and cut short by the next signal, so
     * that a sleep restarted with the time left never ends. */
    {.name = "signal_every_ms_with_50ms_timer_slack",
     .delay_ms = 1000,
     .timer_slack_ns = 50 * MS,
     .signal_period_us = 1000,
     .late_bound_ms = 50 + 200,
     .sleeps_in_clock_nanosleep_alone = 1},
    /* The clock past a 32-bit time_t's end, or a deadline past it: where
     * time_t has 32 bits, the deadline does not fit and the clock cannot be
     * read (EOVERFLOW). Watched for 2 s where the delay is longer. */
    {.name = "deadline_past_2_31_s",
     .delay_ms = 1000000,
     .late_bound_ms = 500,
     .clock_at_s = TIME32_END_S - 500,
     .watch_ms = 2000,
     .sleeps = 1},
    {.name = "deadline_just_past_2_31_s",
     .delay_ms = 3000,
     .late_bound_ms = 500,
     .clock_at_s = TIME32_END_S - 2,
     .sleeps = 1},
    {.name = "clock_past_2_31_s",
     .delay_ms = 200,
     .late_bound_ms = 500,
     .clock_at_s = TIME32_END_S + 100,
     .sleeps = 1},
    /* Where time_t has 32 bits, nothing to sleep towards and no
     * clock_nanosleep either. */
    {.name = "clock_nanosleep_refused_with_the_clock_past_2_31_s",
     .delay_ms = 300,
     .refused = REFUSE_CLOCK_NANOSLEEP,
     .refused_errno = EPERM,
     .late_bound_ms = 500,
     .clock_at_s = TIME32_END_S + 100,
     .sleeps = 1},
    {.name = "longest_delay_with_the_clock_past_2_31_s",
     .delay_ms = 0xFFFFFFFFU,
     .late_bound_ms = 500,
     .clock_at_s = TIME32_END_S + 100,
     .watch_ms = 2000,
     .sleeps = 1},
    /* What no seccomp filter can make, and what qemu-user, which refuses
     * filters, still runs: the C library answers the worker's calls. */
    {.name = "clock_nanosleep_refused_by_the_c_library",
     .delay_ms = 100,
     .worker_answers = WORKER_CLOCK_NANOSLEEP_REFUSED,
     .late_bound_ms = 500,
     .starts = 4,
     .sleeps = 1},
    {.name = "clock_nanosleep_refused_by_the_c_library_in_a_signal_storm",
     .delay_ms = 300,
     .worker_answers = WORKER_CLOCK_NANOSLEEP_REFUSED,
     .signal_period_us = 100,
     .late_bound_ms = 500},
    {.name = "every_sleep_refused_by_the_c_library",
     .delay_ms = 300,
     .worker_answers = WORKER_CLOCK_NANOSLEEP_REFUSED | WORKER_POLL_REFUSED,
     .late_bound_ms = 500,
     .sleeps = 1},
    /* The timed wait on a futex fails as well: nothing is left to measure
     * the delay with. */
    {.name = "every_sleep_refused_and_the_timed_wait_failing",
     .delay_ms = 200,
     .worker_answers =
         WORKER_CLOCK_NANOSLEEP_REFUSED | WORKER_POLL_REFUSED | WORKER_TIMED_WAIT_FAILS,
     .watch_ms = 1000,
     .never_runs = 1,
     .sleeps = 1},
    /* Nothing to sleep towards: the whole delay in relative sleeps. */
    {.name = "clock_unreadable",
     .delay_ms = 300,
     .worker_answers = WORKER_CLOCK_UNREADABLE,
     .late_bound_ms = 500,
     .sleeps = 1},
    /* Each interrupted sleep goes on with the time it has left: late by
     * the timer slack and the scheduling of each (some 14 ms in all). */
    {.name = "clock_unreadable_with_a_signal_every_5_ms",
     .delay_ms = 1000,
     .worker_answers = WORKER_CLOCK_UNREADABLE,
     .signal_period_us = 5000,
     .late_bound_ms = 1500,
     .sleeps_in_clock_nanosleep_alone = 1},
    {.name = "clock_unreadable_and_clock_nanosleep_refused",
     .delay_ms = 300,
     .worker_answers = WORKER_CLOCK_UNREADABLE | WORKER_CLOCK_NANOSLEEP_REFUSED,
     .late_bound_ms = 500,
     .sleeps = 1},
    {.name = "clock_unreadable_and_every_sleep_refused",
     .delay_ms = 200,
     .worker_answers =
         WORKER_CLOCK_UNREADABLE | WORKER_CLOCK_NANOSLEEP_REFUSED | WORKER_POLL_REFUSED,
     .watch_ms = 1000,
     .never_runs = 1,
     .sleeps = 1},
};

/* One start of a case, as the starter thread makes it. */
typedef struct {
    const DelayCase *c;
    unsigned delay_ms;
    ThreadObject *thread;
    double started_at_ms;
    /* Set by the starter when it could not make the environment. */
    int skipped;
    int failed;
    char why[200];
} Start;

/* The signal storm's signal; the handler only counts. */
#define STORM_SIGNAL SIGUSR1
static volatile int signals_handled;

static void count_signal(int signal_number)
{
    (void)signal_number;
    __atomic_fetch_add(&signals_handled, 1, __ATOMIC_RELAXED);
}

/* --- The seccomp filter ------------------------------------------------ */

/* The audit architecture of this program's system calls, which the filter
 * checks before it trusts a system call number. */
#if defined(__x86_64__)
#define HOST_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__i386__)
#define HOST_AUDIT_ARCH AUDIT_ARCH_I386
#elif defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define HOST_AUDIT_ARCH AUDIT_ARCH_AARCH64
#elif defined(__arm__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define HOST_AUDIT_ARCH AUDIT_ARCH_ARM
#elif defined(__s390x__)
#define HOST_AUDIT_ARCH AUDIT_ARCH_S390X
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define HOST_AUDIT_ARCH AUDIT_ARCH_PPC64LE
#elif defined(__powerpc64__)
#define HOST_AUDIT_ARCH AUDIT_ARCH_PPC64
#elif defined(__riscv) && __riscv_xlen == 64
#define HOST_AUDIT_ARCH AUDIT_ARCH_RISCV64
#elif defined(__mips__) && defined(_ABIO32) && _MIPS_SIM == _ABIO32
#define HOST_AUDIT_ARCH                                                                            \
    (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? AUDIT_ARCH_MIPSEL : AUDIT_ARCH_MIPS)
#elif defined(__mips__) && defined(_ABIN32) && _MIPS_SIM == _ABIN32
#define HOST_AUDIT_ARCH                                                                            \
    (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? AUDIT_ARCH_MIPSEL64N32 : AUDIT_ARCH_MIPS64N32)
#elif defined(__mips__) && defined(_ABI64) && _MIPS_SIM == _ABI64
#define HOST_AUDIT_ARCH                                                                            \
    (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? AUDIT_ARCH_MIPSEL64 : AUDIT_ARCH_MIPS64)
#endif

#ifdef HOST_AUDIT_ARCH

/* The system calls that sleep: clock_nanosleep, in both time widths on
 * 32-bit targets (glibc tries the 64-bit one first, then the other). */
static const long clock_nanosleep_calls[] = {
    SYS_clock_nanosleep,
#ifdef SYS_clock_nanosleep_time64
    SYS_clock_nanosleep_time64,
#endif
};

/* Every other call that waits for a time, as far as this target has it. */
static const long other_timed_waits[] = {
#ifdef SYS_nanosleep
    SYS_nanosleep,
#endif
#ifdef SYS_poll
    SYS_poll,
#endif
    SYS_ppoll,
#ifdef SYS_ppoll_time64
    SYS_ppoll_time64,
#endif
#ifdef SYS_select
    SYS_select,
#endif
#ifdef SYS__newselect
    SYS__newselect,
#endif
    SYS_pselect6,
#ifdef SYS_pselect6_time64
    SYS_pselect6_time64,
#endif
#ifdef SYS_epoll_wait
    SYS_epoll_wait,
#endif
    SYS_epoll_pwait,
#ifdef SYS_epoll_pwait2
    SYS_epoll_pwait2,
#endif
};

#define MAX_REFUSED (COUNT(clock_nanosleep_calls) + COUNT(other_timed_waits) + 1)

static size_t refused_calls(Refusal refused, long *calls)
{
    size_t count = 0;
    for (size_t i = 0; i < COUNT(clock_nanosleep_calls); ++i) {
        calls[count++] = clock_nanosleep_calls[i];
    }
    if (refused >= REFUSE_EVERY_TIMED_WAIT) {
        for (size_t i = 0; i < COUNT(other_timed_waits); ++i) {
            calls[count++] = other_timed_waits[i];
        }
    }
    if (refused >= REFUSE_EVERY_TIMED_WAIT_AND_SCHED_YIELD) {
        calls[count++] = SYS_sched_yield;
    }
    return count;
}

/* The four kinds of statement the filter is made of. */
static struct sock_filter load_word(uint32_t offset)
{
    return (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}

static struct sock_filter skip_one_if_equal(uint32_t value)
{
    return (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0);
}

static struct sock_filter skip_one_unless_equal(uint32_t value)
{
    return (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1);
}

static struct sock_filter answer(uint32_t action)
{
    return (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, action);
}

/* Installs, for the calling thread and the threads it starts from now on, a
 * filter that answers the case's calls with its error and lets every other
 * call through. Returns 0, or the errno of the refused installation. */
static int install_filter(const DelayCase *c)
{
    long calls[MAX_REFUSED];
    const size_t count = refused_calls(c->refused, calls);
    struct sock_filter program[4 + 2 * MAX_REFUSED + 1];
    size_t n = 0;
    /* A call of another architecture (i386's on x86-64) has other numbers:
     * not ours to refuse. */
    program[n++] = load_word(offsetof(struct seccomp_data, arch));
    program[n++] = skip_one_if_equal(HOST_AUDIT_ARCH);
    program[n++] = answer(SECCOMP_RET_ALLOW);
    program[n++] = load_word(offsetof(struct seccomp_data, nr));
    for (size_t i = 0; i < count; ++i) {
        program[n++] = skip_one_unless_equal((uint32_t)calls[i]);
        program[n++] = answer(SECCOMP_RET_ERRNO | ((uint32_t)c->refused_errno & SECCOMP_RET_DATA));
    }
    program[n++] = answer(SECCOMP_RET_ALLOW);
    struct sock_fprog filter = {(unsigned short)n, program};
    /* Unprivileged: the thread gives up gaining privileges first. */
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        return errno;
    }
    return 0;
}

/* The filter must refuse what the case says, or the case proves nothing. */
static int filter_refuses(Start *start)
{
    const struct timespec no_time = {0, 1};
    const int slept = clock_nanosleep(CLOCK_MONOTONIC, 0, &no_time, NULL);
    if (slept != start->c->refused_errno) {
        snprintf(start->why, sizeof start->why,
                 "the filter did not refuse clock_nanosleep with %s (it answered %s)",
                 strerror(start->c->refused_errno), strerror(slept));
        return 0;
    }
    if (start->c->refused >= REFUSE_EVERY_TIMED_WAIT && poll(NULL, 0, 0) == 0) {
        snprintf(start->why, sizeof start->why, "the filter did not refuse poll");
        return 0;
    }
    if (start->c->refused >= REFUSE_EVERY_TIMED_WAIT_AND_SCHED_YIELD && sched_yield() == 0) {
        snprintf(start->why, sizeof start->why, "the filter did not refuse sched_yield");
        return 0;
    }
    return 1;
}
#endif

/* --- The start ----------------------------------------------------------- */

typedef struct {
    pthread_mutex_t lock;
    pthread_cond_t ran_cv;
    int ran;
    double ran_at_ms;
} Run;

static Run run = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0.0};

/* Before the start: the wait for the callback is timed on the monotonic
 * clock. */
static void init_run(void)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_destroy(&run.ran_cv);
    pthread_cond_init(&run.ran_cv, &attributes);
    pthread_condattr_destroy(&attributes);
}

static void QUARVEL_CALL note_run(void *arg)
{
    (void)arg;
    as_a_host_thread();
    const double at = now_ms();
    pthread_mutex_lock(&run.lock);
    if (run.ran++ == 0) {
        run.ran_at_ms = at;
    }
    pthread_cond_signal(&run.ran_cv);
    pthread_mutex_unlock(&run.lock);
}

static void *make_environment_and_start(void *arg)
{
    as_a_host_thread();
    Start *start = arg;
    const DelayCase *c = start->c;
    if (c->refused != REFUSE_NOTHING) {
#ifndef HOST_AUDIT_ARCH
        start->skipped = 1;
        snprintf(start->why, sizeof start->why,
                 "no audit architecture known for this target, for the seccomp filter");
        return NULL;
#else
        const int refused = install_filter(c);
        if (refused != 0) {
            start->skipped = 1;
            snprintf(start->why, sizeof start->why,
                     "no seccomp filter can be installed here (prctl PR_SET_SECCOMP: %s; "
                     "qemu-user refuses them, as do kernels built without them)",
                     strerror(refused));
            return NULL;
        }
        if (!filter_refuses(start)) {
            start->failed = 1;
            return NULL;
        }
#endif
    }
    if (c->timer_slack_ns != 0 &&
        (prctl(PR_SET_TIMERSLACK, c->timer_slack_ns, 0, 0, 0) != 0 ||
         (unsigned long)prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0) != c->timer_slack_ns)) {
        start->skipped = 1;
        snprintf(start->why, sizeof start->why, "the timer slack cannot be set here (%s)",
                 strerror(errno));
        return NULL;
    }
    /* The worker is the one thread that takes the storm's signal: it
     * inherits this thread's mask, every other thread blocks the signal. */
    sigset_t storm;
    sigemptyset(&storm);
    sigaddset(&storm, STORM_SIGNAL);
    pthread_sigmask(SIG_UNBLOCK, &storm, NULL);
    answer_worker_calls(c->worker_answers);
    start->started_at_ms = now_ms();
    quarvel_StartThread(start->thread, start->delay_ms);
    pthread_sigmask(SIG_BLOCK, &storm, NULL);
    return NULL;
}

/* --- Waiting, with the storm ---------------------------------------------- */

static struct timespec at_ms(double ms)
{
    struct timespec at;
    at.tv_sec = (time_t)(ms / 1000.0);
    at.tv_nsec = (long)((ms - 1000.0 * (double)at.tv_sec) * 1e6);
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

/* Waits for the callback until give_up_at_ms, sending the process the
 * storm's signal every period (which only the worker takes) and counting
 * them in *sent. Returns whether the callback ran. */
static int wait_for_run(double give_up_at_ms, unsigned signal_period_us, int *sent)
{
    const double period_ms = signal_period_us / 1000.0;
    double next_signal_ms = now_ms();
    pthread_mutex_lock(&run.lock);
    while (!run.ran) {
        const double now = now_ms();
        if (now >= give_up_at_ms) {
            break;
        }
        double wake_ms = give_up_at_ms;
        if (signal_period_us != 0) {
            if (now >= next_signal_ms) {
                kill(getpid(), STORM_SIGNAL);
                ++*sent;
                next_signal_ms += period_ms;
            }
            wake_ms = next_signal_ms < give_up_at_ms ? next_signal_ms : give_up_at_ms;
        }
        const struct timespec wake = at_ms(wake_ms);
        pthread_cond_timedwait(&run.ran_cv, &run.lock, &wake);
    }
    const int ran = run.ran;
    pthread_mutex_unlock(&run.lock);
    return ran;
}

/* --- The clock, moved -------------------------------------------------- */

#ifndef CLONE_NEWTIME
#define CLONE_NEWTIME 0x00000080
#endif

/* Runs the rest of the program with CLOCK_MONOTONIC reading at_s seconds
 * now: in a new time namespace, which only the children made after it
 * enter, so the process forks, and the parent waits for the child and exits
 * with its status. Returns 1 in the child, or 0 with the reason in why when
 * no time namespace can be had. Before any thread starts: a new user
 * namespace, for users other than root, needs a single-threaded process. */
static int run_with_clock_at(long long at_s, char *why, size_t why_size)
{
    if (sizeof(time_t) < 8) {
        snprintf(why, why_size,
                 "this host's time_t has 32 bits: it cannot read the clock past 2^31 s");
        return 0;
    }
    if (unshare(CLONE_NEWTIME) != 0) {
        const int as_is = errno;
        if (as_is != EPERM || unshare(CLONE_NEWUSER | CLONE_NEWTIME) != 0) {
            /* A user namespace refuses a process with threads (EINVAL):
             * qemu-user has threads of its own. */
            snprintf(
                why, why_size,
                "no time namespace here (unshare CLONE_NEWTIME: %s; with CLONE_NEWUSER: %s%s): "
                "it needs Linux 5.6, and root or user namespaces",
                strerror(as_is), strerror(errno),
                errno == EINVAL ? ", as for any process with threads, such as qemu-user's" : "");
            return 0;
        }
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char offsets[64];
    const int length =
        snprintf(offsets, sizeof offsets, "monotonic %lld 0\n", at_s - (long long)now.tv_sec);
    const int fd = open("/proc/self/timens_offsets", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || write(fd, offsets, (size_t)length) != length) {
        snprintf(why, why_size,
                 "the time namespace's clock cannot be moved (/proc/self/timens_offsets: %s)",
                 strerror(errno));
        return 0;
    }
    close(fd);
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        return 1;
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        printf("FAILED: no child in the time namespace (%s)\n", strerror(errno));
        exit(1);
    }
    exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

/* The processor time the whole process has taken, in ms: a worker that
 * spins instead of sleeping shows here. */
static double process_cpu_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1000.0 * (double)t.tv_sec + (double)t.tv_nsec / 1e6;
}

/* What the worker called, as the case wants it; returns whether it failed.
 * A case whose worker never made the calls it answers proves nothing: the
 * library would call them under names that worker_calls.c does not
 * define. */
static int check_worker_calls(const DelayCase *c)
{
    const WorkerCalls seen = worker_calls();
    printf(
        "%s: the workers' calls so far: clock_gettime %d, clock_nanosleep %d, poll %d (%d of them "
        "with a timeout of 0), pthread_cond_timedwait %d\n",
        c->name, seen.clock_readings, seen.clock_nanosleeps, seen.polls,
        seen.polls_that_do_not_wait, seen.timed_waits);
    int failed = 0;
    if (seen.polls_that_do_not_wait != 0) {
        printf("FAILED: the worker polled with a timeout of 0, spinning towards its deadline\n");
        failed = 1;
    }
    if (c->sleeps_in_clock_nanosleep_alone && (seen.polls != 0 || seen.timed_waits != 0)) {
        printf("FAILED: the worker left clock_nanosleep for another wait\n");
        failed = 1;
    }
    const struct {
        int answer;
        int calls;
        const char *call;
    } answered[] = {
        {WORKER_CLOCK_UNREADABLE, seen.clock_readings, "clock_gettime"},
        {WORKER_CLOCK_NANOSLEEP_REFUSED, seen.clock_nanosleeps, "clock_nanosleep"},
        {WORKER_POLL_REFUSED, seen.polls, "poll"},
        {WORKER_TIMED_WAIT_FAILS, seen.timed_waits, "pthread_cond_timedwait"},
    };
    for (size_t i = 0; i < COUNT(answered); ++i) {
        if ((c->worker_answers & answered[i].answer) != 0 && answered[i].calls == 0) {
            printf("FAILED: the worker never called %s, which the case answers\n",
                   answered[i].call);
            failed = 1;
        }
    }
    return failed;
}

/* --- The case ------------------------------------------------------------- */

static const DelayCase *find_case(const char *name)
{
    for (size_t i = 0; i < COUNT(cases); ++i) {
        if (strcmp(cases[i].name, name) == 0) {
            return &cases[i];
        }
    }
    return NULL;
}

/* One start of the case and the wait for its callback, checked: returns 0
 * when all holds, 1 when not, and -1 when the case is skipped (printed);
 * *ran says whether the callback ran. */
static int one_start(const DelayCase *c, unsigned delay_ms, double give_up_after_ms, int *ran_out)
{
    Start start = {c, delay_ms, NULL, 0.0, 0, 0, ""};
    pthread_mutex_lock(&run.lock);
    run.ran = 0;
    pthread_mutex_unlock(&run.lock);
    __atomic_store_n(&signals_handled, 0, __ATOMIC_RELAXED);
    start.thread = quarvel_NewThread();
    quarvel_RegisterCallback(start.thread, note_run, NULL);
    pthread_t starter;
    if (pthread_create(&starter, NULL, make_environment_and_start, &start) != 0) {
        printf("%s: FAILED: no starter thread\n", c->name);
        return 1;
    }
    pthread_join(starter, NULL);
    if (start.skipped) {
        printf("%s: SKIPPED: %s\n", c->name, start.why);
        return -1;
    }
    if (start.failed) {
        printf("%s: FAILED: %s\n", c->name, start.why);
        return 1;
    }
    if (c->clock_at_s != 0) {
        printf("%s: CLOCK_MONOTONIC read %.3f s at the start (2^31 s %+.3f s)\n", c->name,
               start.started_at_ms / 1000.0, start.started_at_ms / 1000.0 - TIME32_END_S);
        /* Starting on the other side of 2^31 s (a start-up slower than the
         * margin) would test another case. */
        if ((start.started_at_ms / 1000.0 < TIME32_END_S) != (c->clock_at_s < TIME32_END_S)) {
            printf("%s: FAILED: the start came on the wrong side of 2^31 s\n", c->name);
            return 1;
        }
    }

    int sent = 0;
    const double cpu_before_ms = process_cpu_ms();
    const double wait_from_ms = now_ms();
    const int ran =
        wait_for_run(start.started_at_ms + give_up_after_ms, c->signal_period_us, &sent);
    *ran_out = ran;
    const double cpu_ms = process_cpu_ms() - cpu_before_ms;
    const double waited_ms = now_ms() - wait_from_ms;
    const int handled = __atomic_load_n(&signals_handled, __ATOMIC_RELAXED);
    int failed = 0;
    if (c->sleeps) {
        const double cpu_bound_ms = 50.0 + waited_ms / 2;
        printf("%s: the process took %.1f ms of processor time in the %.1f ms it waited "
               "(bound %.1f ms)\n",
               c->name, cpu_ms, waited_ms, cpu_bound_ms);
        if (cpu_ms > cpu_bound_ms) {
            printf("FAILED: the worker took a processor instead of sleeping\n");
            failed = 1;
        }
    }
    failed |= check_worker_calls(c);
    if (!ran && (c->never_runs || give_up_after_ms < start.delay_ms)) {
        printf("%s: no callback %.1f ms after a start with a delay of %u ms, as it must be\n",
               c->name, now_ms() - start.started_at_ms, start.delay_ms);
        return failed;
    }
    if (!ran) {
        printf("%s: FAILED: no callback %.1f ms after a start with a delay of %u ms "
               "(%d of %d signals handled)\n",
               c->name, now_ms() - start.started_at_ms, start.delay_ms, handled, sent);
        /* The worker still sleeps: the process ends without it. */
        return 1;
    }
    pthread_mutex_lock(&run.lock);
    const double after_ms = run.ran_at_ms - start.started_at_ms;
    pthread_mutex_unlock(&run.lock);
    const double late_ms = after_ms - start.delay_ms;
    printf("%s: callback %.3f ms after a start with a delay of %u ms: late by %.3f ms "
           "(bound %u ms), %d of %d signals handled on the worker\n",
           c->name, after_ms, start.delay_ms, late_ms, c->late_bound_ms, handled, sent);
    if (c->never_runs) {
        printf("FAILED: the callback ran, though the worker had nothing to measure its delay "
               "with\n");
        failed = 1;
    }
    if (late_ms < 0) {
        printf("FAILED: the callback ran %.3f ms early\n", -late_ms);
        failed = 1;
    }
    if (!c->never_runs && late_ms > c->late_bound_ms) {
        printf("FAILED: the callback ran more than %u ms late\n", c->late_bound_ms);
        failed = 1;
    }
    /* A storm that never reached the sleeping worker would prove nothing:
     * at least a tenth of what was sent (the kernel merges a signal sent
     * while the last is still pending). */
    if (c->signal_period_us != 0 && handled < sent / 10) {
        printf("FAILED: only %d of %d signals reached the sleeping worker\n", handled, sent);
        failed = 1;
    }
    quarvel_DeleteThread(start.thread);
    return failed;
}

int main(int argc, char **argv)
{
    as_a_host_thread();
    const DelayCase *c = argc >= 2 ? find_case(argv[1]) : NULL;
    if (c == NULL) {
        fprintf(stderr, "usage: %s CASE [DELAY_MS [GIVE_UP_MS]]; the cases:\n", argv[0]);
        for (size_t i = 0; i < COUNT(cases); ++i) {
            fprintf(stderr, "  %s\n", cases[i].name);
        }
        return 2;
    }
    if (c->clock_at_s != 0) {
        char why[300];
        if (!run_with_clock_at(c->clock_at_s, why, sizeof why)) {
            printf("%s: SKIPPED: %s\n", c->name, why);
            return 0;
        }
    }
    unsigned delay_ms = c->delay_ms;
    if (argc >= 3) {
        delay_ms = (unsigned)strtoul(argv[2], NULL, 10);
    }
    /* Long enough to say how late a late callback was. */
    double give_up_after_ms = (double)delay_ms + c->late_bound_ms + 2000.0;
    if (argc >= 4) {
        give_up_after_ms = strtod(argv[3], NULL);
    } else if (c->watch_ms != 0 && c->watch_ms < give_up_after_ms) {
        give_up_after_ms = c->watch_ms;
    }

    /* Blocked here, before any thread starts, so that every thread but the
     * worker inherits it blocked. */
    sigset_t storm;
    sigemptyset(&storm);
    sigaddset(&storm, STORM_SIGNAL);
    pthread_sigmask(SIG_BLOCK, &storm, NULL);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(STORM_SIGNAL, &action, NULL);

    init_run();
    int failed = 0;
    for (unsigned i = 0; i < (c->starts != 0 ? c->starts : 1); ++i) {
        int ran = 0;
        const int outcome = one_start(c, delay_ms, give_up_after_ms, &ran);
        if (outcome < 0) {
            return 0;
        }
        failed |= outcome;
        /* A worker still waiting would take the next start's calls. */
        if (!ran) {
            break;
        }
    }
    signal(STORM_SIGNAL, SIG_IGN);
    return failed;
}
