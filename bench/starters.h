// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The four ways of running a function once on a new thread after a delay
// that the benchmarks compare, behind one shape: start(delay_ms, fn, arg).
#ifndef QUARVEL_BENCH_STARTERS_H
#define QUARVEL_BENCH_STARTERS_H

#include <quarvel.h>

#include <cstdint>

namespace quarvel_bench {

using Callback = void (*)(void *arg);

// One delayed call. A starter's start() takes a Task that stays alive and
// unchanged until that start's callback has begun: the starter may read it
// until then, so it is started again only after that, as the library's rule
// for a thread object says.
struct Task {
    Callback callback = nullptr;
    void *arg = nullptr;
    std::uint32_t delay_ms = 0;
    ThreadObject *thread = nullptr;  // for the library's starter
    void *timer = nullptr;           // for the POSIX timer's starter
};

struct Starter {
    const char *name;
    void (*prepare)(Task &task);  // once per Task, outside any timing
    void (*start)(Task &task);    // the measured call
    void (*release)(Task &task);  // once per Task, after its last callback
};

// The library, a raw detached pthread_create with the same stack request
// (1 MiB for the callback plus the C library's share: the limit), std::thread
// with sleep_for, and a one-shot SIGEV_THREAD timer.
extern const Starter kQuarvel;
extern const Starter kRawPthread;
extern const Starter kStdThread;
extern const Starter kPosixTimer;
extern const Starter *const kAllStarters[4];

// Not inlined, so that callgrind can count a raw start's instructions apart.
void raw_pthread_start(Task &task);

}  // namespace quarvel_bench

#endif
