/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#include "starters.h"

#include "posix_stack.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace quarvel_bench {
namespace {

// What the library asks for on Linux: 1 MiB below the callback (the room of
// a Windows worker's default stack reserve, which the library gives whenever
// a host asks for less) and what glibc keeps in the stack block. Worked out
// once, as the library does.
constexpr std::size_t kCallbackRoom = std::size_t{1024} * 1024;
const std::size_t kWorkerStackRequest = quarvel::platform::stack_request_for(kCallbackRoom);

void nothing_to_do(Task &) {}

// --- the library -------------------------------------------------------------

void QUARVEL_CALL run_task(void *task)
{
    const auto *t = static_cast<Task *>(task);
    t->callback(t->arg);
}

void quarvel_prepare(Task &task)
{
    task.thread = quarvel_NewThread();
    quarvel_RegisterCallback(task.thread, run_task, &task);
}

void quarvel_start(Task &task)
{
    quarvel_StartThread(task.thread, task.delay_ms);
}

void quarvel_release(Task &task)
{
    quarvel_DeleteThread(task.thread);
    task.thread = nullptr;
}

// --- raw pthread: what any start must cost at least -----------------------

// The same sleep as the library's worker: towards a deadline on the
// monotonic clock, taken once.
void sleep_for_ms(std::uint32_t ms)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000U);
    deadline.tv_nsec += static_cast<long>(ms % 1000U) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
    }
}

void *raw_thread_main(void *task)
{
    const auto *t = static_cast<Task *>(task);
    if (t->delay_ms != 0) {
        sleep_for_ms(t->delay_ms);
    }
    t->callback(t->arg);
    return nullptr;
}

// --- std::thread, as a user would write it ---------------------------------

void std_thread_start(Task &task)
{
    std::thread([&task] {
        std::this_thread::sleep_for(std::chrono::milliseconds(task.delay_ms));
        task.callback(task.arg);
    }).detach();
}

// --- a one-shot POSIX timer that calls back on a new thread ---------------

void timer_fired(sigval value)
{
    auto *task = static_cast<Task *>(value.sival_ptr);
    timer_delete(static_cast<timer_t>(task->timer));
    task->callback(task->arg);
}

void posix_timer_start(Task &task)
{
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD;
    event.sigev_notify_function = timer_fired;
    event.sigev_value.sival_ptr = &task;
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        return;
    }
    task.timer = timer;
    itimerspec when{};
    // A zero expiry would disarm the timer: a delay of 0 is one nanosecond.
    when.it_value.tv_sec = task.delay_ms / 1000;
    when.it_value.tv_nsec = static_cast<long>(task.delay_ms % 1000) * 1000000L;
    if (task.delay_ms == 0) {
        when.it_value.tv_nsec = 1;
    }
    timer_settime(timer, 0, &when, nullptr);
}

}  // namespace

__attribute__((noinline)) void raw_pthread_start(Task &task)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, kWorkerStackRequest);
    pthread_t thread;
    pthread_create(&thread, &attributes, raw_thread_main, &task);
    pthread_attr_destroy(&attributes);
}

const Starter kQuarvel{"quarvel", quarvel_prepare, quarvel_start, quarvel_release};
const Starter kRawPthread{"raw pthread", nothing_to_do, raw_pthread_start, nothing_to_do};
const Starter kStdThread{"std::thread", nothing_to_do, std_thread_start, nothing_to_do};
const Starter kPosixTimer{"SIGEV_THREAD timer", nothing_to_do, posix_timer_start, nothing_to_do};
const Starter *const kAllStarters[4] = {&kQuarvel, &kRawPthread, &kStdThread, &kPosixTimer};

}  // namespace quarvel_bench
