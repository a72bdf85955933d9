// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// What hosts do with the library over a long run, and what they must get
// back: every start returns its thread, its stack and its handle once the
// callback is over, however the callback leaves (returning; pthread_exit or
// cancelling itself on Linux; on Windows the _endthread of the DLL's own C
// runtime, which is the suite's); a periodic timer made of
// one-shot starts keeps its period beside callbacks that delete their own
// objects; an exception escaping a callback ends the process; a forked child
// has none of the parent's pending workers.
#include "support/footprint.h"
#include "support/probe.h"
#include "support/threads.h"

#include <gtest/gtest.h>
#include <quarvel.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <pthread.h>
#endif
#ifdef __linux__
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

namespace quarvel_test {
namespace {

using std::chrono::milliseconds;

// Start-and-wait rounds: enough for a stack or a handle kept per start to
// stand far above what the C library keeps for reuse. Thread starts cost
// much more under qemu-user and Wine.
#if defined(QUARVEL_EMULATED)
constexpr int kRounds = 400;
#elif defined(_WIN32)
constexpr int kRounds = 200;
#else
constexpr int kRounds = 2000;
#endif

// Rounds before the baseline is taken, so that what the first starts set up
// once (the C library's stack cache and malloc arenas, the runtime's first
// thread data, the library's stack request) is part of it.
constexpr int kWarmUpRounds = 20;

// What glibc may keep after the rounds: the stacks of the workers that
// overlapped at the end, cached for the next start, at most the 40 MiB of
// its stack cache (a few 1 MiB stacks, more on a busy emulated machine). One
// stack kept per start (a worker never reclaimed: over 1 MiB each) comes to
// 400 MiB after 400 rounds.
constexpr long kCachedStacksKib = 40 * 1024;

// --- How a callback may leave ----------------------------------------------

// A callback's local, whose destructor notes that the callback has left,
// by whichever path: a forced unwind (pthread_exit, cancellation) runs it too.
class NotesLeaving {
public:
    explicit NotesLeaving(RunCounter &left) : left_(left) {}
    NotesLeaving(const NotesLeaving &) = delete;
    NotesLeaving &operator=(const NotesLeaving &) = delete;
    ~NotesLeaving() { left_.add(); }

private:
    RunCounter &left_;
};

struct Ending {
    const char *name;
    // Ends the callback; `left` is for an ending that unwinds nothing, which
    // must note its leaving itself (NotesLeaving notes the others').
    void (*leave)(RunCounter &left);
};

// Names the case in the test's name.
void PrintTo(const Ending &ending, std::ostream *out)
{
    *out << ending.name;
}

void by_returning(RunCounter &) {}

#ifdef _WIN32
// The suite's programs are on the C runtime of the DLL they test, so this is
// the DLL's own _endthread, which closes the thread's handle as a return
// does (ExitThread, or another runtime's _endthread, would leave it open).
// It unwinds nothing: the note comes first.
[[noreturn]] void by_endthread(RunCounter &left)
{
    left.add();
    _endthread();
}
#else
void by_pthread_exit(RunCounter &)
{
    pthread_exit(nullptr);
}

// Deferred cancellation, the default: the request is acted on at the next
// cancellation point.
void by_cancelling_itself(RunCounter &)
{
    pthread_cancel(pthread_self());
    pthread_testcancel();
}
#endif

struct Rounds {
    const Ending *ending = nullptr;
    RunCounter left;

    static void QUARVEL_CALL run(void *arg)
    {
        auto *rounds = static_cast<Rounds *>(arg);
        NotesLeaving leaving(rounds->left);
        rounds->ending->leave(rounds->left);
    }
};

class GiveBackTest : public ::testing::TestWithParam<Ending> {
protected:
    // Starts the record `count` times, each after the last callback has
    // left; false when one has not within the generous timeout.
    bool run_rounds(ThreadObject *thread, Rounds &rounds, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int left_before = rounds.left.count();
            quarvel_StartThread(thread, 0);
            if (!rounds.left.wait_for(left_before + 1)) {
                return false;
            }
        }
        return true;
    }
};

TEST_P(GiveBackTest, RoundsOfStartAndWaitLeaveNoThreadHandleOrStackBehind)
{
    auto rounds = std::make_unique<Rounds>();
    rounds->ending = &GetParam();
    ThreadObject *thread = quarvel_NewThread();
    ASSERT_NE(thread, nullptr);
    quarvel_RegisterCallback(thread, Rounds::run, rounds.get());

    settled_thread_count();
    const Footprint before = current_footprint();
    Footprint baseline;
    const bool warmed_up = run_rounds(thread, *rounds, kWarmUpRounds);
    const bool back_after_warm_up =
        warmed_up && wait_for_footprint_back_to(before, kGenerousTimeout, baseline);
    const bool ran = warmed_up && run_rounds(thread, *rounds, kRounds);
    Footprint after;
    const bool back = ran && wait_for_footprint_back_to(baseline, kGenerousTimeout, after);
    if (!ran) {
        const int left = rounds->left.count();
        (void)rounds.release();  // a worker may still be pending on it
        FAIL() << left << " callbacks left, " << kWarmUpRounds + kRounds << " started";
    }
    std::printf("%d rounds: before %s; after %s\n", kRounds, describe(baseline).c_str(),
                describe(after).c_str());
    EXPECT_TRUE(back_after_warm_up)
        << "threads or handles left behind: before " << describe(before) << "; after "
        << kWarmUpRounds << " rounds " << describe(baseline);
    EXPECT_TRUE(back) << "threads or handles left behind: before " << describe(baseline)
                      << "; after " << kRounds << " rounds " << describe(after);
    quarvel_DeleteThread(thread);
    if (const std::string tool = footprint_distorted_by(); !tool.empty()) {
        GTEST_SKIP() << "threads checked, address space not: " << tool;
    }
    EXPECT_LE(after.address_space_kib - baseline.address_space_kib, kCachedStacksKib)
        << "address space kept after " << kRounds << " rounds";
}

INSTANTIATE_TEST_SUITE_P(CallbackLeaves, GiveBackTest,
                         ::testing::Values(Ending{"ByReturning", by_returning},
#ifdef _WIN32
                                           Ending{"ByEndthread", by_endthread}
#else
                                           Ending{"ByPthreadExit", by_pthread_exit},
                                           Ending{"ByCancellingItself", by_cancelling_itself}
#endif
                                           ),
                         [](const auto &info) { return std::string(info.param.name); });

// --- A periodic timer of one-shot starts -----------------------------------

#if defined(QUARVEL_EMULATED)
constexpr int kScaleDown = 10;
#else
constexpr int kScaleDown = 1;
#endif

// Callbacks that delete their own objects, started all at once beside the
// timers. On Windows every thread reserves the program's default stack (1 to
// 2 MiB) whatever size it starts with, and a 32-bit process has 2 GiB of
// address space in all: more pending at once would be refused threads.
#if defined(_WIN32)
constexpr int kSelfDeleting = 400;
#else
constexpr int kSelfDeleting = 2000;
#endif

// Each tick starts the timer's own record again from its callback, which
// the record allows once the callback has begun; the last one does not.
struct Timer {
    ThreadObject *thread = nullptr;
    std::uint32_t period_ms = 0;
    int ticks_left = 0;
    Clock::time_point started;
    int ticks = 0;
    int early = 0;
    RunCounter *all_ticks = nullptr;

    static void QUARVEL_CALL tick(void *arg)
    {
        auto *timer = static_cast<Timer *>(arg);
        const auto now = Clock::now();
        timer->early += now - timer->started < milliseconds(timer->period_ms);
        ++timer->ticks;
        RunCounter *all_ticks = timer->all_ticks;
        if (--timer->ticks_left > 0) {
            timer->started = Clock::now();
            quarvel_StartThread(timer->thread, timer->period_ms);
        }
        // Last: once every tick is counted, the test may end the timer.
        all_ticks->add();
    }
};

struct SelfDeleting {
    ThreadObject *thread = nullptr;
    RunCounter *runs = nullptr;

    static void QUARVEL_CALL run(void *arg)
    {
        auto *self = static_cast<SelfDeleting *>(arg);
        quarvel_DeleteThread(self->thread);
        self->runs->add();
    }
};

TEST(PeriodicTimerTest, TicksEveryPeriodBesideCallbacksThatDeleteTheirOwnObjects)
{
    constexpr std::uint32_t kPeriods[] = {0, 1, 2, 5};
    const int ticks_per_timer = 300 / kScaleDown;
    const int self_deleting = kSelfDeleting / kScaleDown;
    const int threads_before = settled_thread_count();
    const Footprint before = current_footprint();

    auto all_ticks = std::make_unique<RunCounter>();
    auto timers = std::make_unique<std::vector<Timer>>(std::size(kPeriods));
    for (std::size_t i = 0; i < std::size(kPeriods); ++i) {
        Timer &timer = (*timers)[i];
        timer.thread = quarvel_NewThread();
        ASSERT_NE(timer.thread, nullptr);
        timer.period_ms = kPeriods[i];
        timer.ticks_left = ticks_per_timer;
        timer.all_ticks = all_ticks.get();
        quarvel_RegisterCallback(timer.thread, Timer::tick, &timer);
    }
    auto deleted = std::make_unique<RunCounter>();
    auto others =
        std::make_unique<std::vector<SelfDeleting>>(static_cast<std::size_t>(self_deleting));
    for (SelfDeleting &other : *others) {
        other = {quarvel_NewThread(), deleted.get()};
        ASSERT_NE(other.thread, nullptr);
        quarvel_RegisterCallback(other.thread, SelfDeleting::run, &other);
    }

    for (Timer &timer : *timers) {
        timer.started = Clock::now();
        quarvel_StartThread(timer.thread, timer.period_ms);
    }
    for (std::size_t i = 0; i < others->size(); ++i) {
        quarvel_StartThread((*others)[i].thread, static_cast<std::uint32_t>(i % 10));
    }

    const int expected_ticks = ticks_per_timer * static_cast<int>(std::size(kPeriods));
    const bool all_ran = all_ticks->wait_for(expected_ticks, std::chrono::minutes(2)) &&
                         deleted->wait_for(self_deleting, std::chrono::minutes(1));
    if (!all_ran) {
        ADD_FAILURE() << all_ticks->count() << " of " << expected_ticks << " ticks, "
                      << deleted->count() << " of " << self_deleting
                      << " self-deleting callbacks ran";
        // Workers may still be pending on them.
        (void)all_ticks.release();
        (void)timers.release();
        (void)deleted.release();
        (void)others.release();
        return;
    }
    Footprint after;
    EXPECT_TRUE(wait_for_thread_count_at_most(threads_before, std::chrono::minutes(1)) &&
                wait_for_footprint_back_to(before, std::chrono::minutes(1), after))
        << "workers left behind: before " << describe(before) << "; after "
        << describe(current_footprint());
    EXPECT_EQ(all_ticks->count(), expected_ticks);
    EXPECT_EQ(deleted->count(), self_deleting);
    for (const Timer &timer : *timers) {
        EXPECT_EQ(timer.ticks, ticks_per_timer) << "the " << timer.period_ms << " ms timer";
        EXPECT_EQ(timer.early, 0) << "the " << timer.period_ms << " ms timer ticked early";
        quarvel_DeleteThread(timer.thread);
    }
}

#ifdef __linux__
// --- What the C++ runtime and fork make of pending workers -------------------

void QUARVEL_CALL throw_from_callback(void *)
{
    throw std::runtime_error("escaped the callback");
}

// The library catches nothing: the exception finds no handler on the
// worker's stack, and the C++ runtime calls std::terminate.
TEST(CallbackExceptionDeathTest, ExceptionEscapingACallbackEndsTheProcess)
{
    EXPECT_EXIT(
        {
            ThreadObject *thread = quarvel_NewThread();
            quarvel_RegisterCallback(thread, throw_from_callback, nullptr);
            quarvel_StartThread(thread, 0);
            std::this_thread::sleep_for(kGenerousTimeout);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGABRT),
        "terminate called after throwing an instance of 'std::runtime_error'");
}

// Writes the process id of whoever runs it into a pipe.
struct PidWriter {
    int pipe_write = -1;
    CallbackProbe ran;

    static void QUARVEL_CALL run(void *arg)
    {
        auto *writer = static_cast<PidWriter *>(arg);
        const pid_t pid = getpid();
        if (write(writer->pipe_write, &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) {
            std::abort();
        }
        CallbackProbe::record_run(&writer->ran);
    }
};

// What the forked child reports in its exit status.
enum ChildFinding {
    kChildSawOnlyItsOwnThread = 1,
    kChildsOwnStartRan = 2,
};

// In the child, which glibc leaves with a usable malloc and stdio.
int child_findings(long parent_delay_ms)
{
    int findings = 0;
    if (current_footprint().threads == 1) {
        findings |= kChildSawOnlyItsOwnThread;
    }
    // A start of the child's own, due after the parent's pending one: had
    // the child a copy of that worker, it would have written by then.
    int own[2];
    if (pipe(own) != 0) {
        return findings;
    }
    PidWriter writer;
    writer.pipe_write = own[1];
    ThreadObject *thread = quarvel_NewThread();
    quarvel_RegisterCallback(thread, PidWriter::run, &writer);
    quarvel_StartThread(thread, static_cast<std::uint32_t>(2 * parent_delay_ms));
    pollfd ready{own[0], POLLIN, 0};
    pid_t pid = 0;
    if (poll(&ready, 1, 60000) == 1 && read(own[0], &pid, sizeof pid) == sizeof pid &&
        pid == getpid()) {
        findings |= kChildsOwnStartRan;
        quarvel_DeleteThread(thread);
    }
    return findings;
}

TEST(ForkTest, ChildHasNoneOfTheParentsPendingWorkersAndCanStartItsOwn)
{
#if defined(QUARVEL_SANITIZED)
    // Only the forking thread goes on in the child, and a sanitizer's
    // runtime may have been held by another thread at the fork.
    GTEST_SKIP() << "a sanitizer's runtime cannot be relied on in a child of a multi-threaded "
                    "process that starts a thread (ThreadSanitizer ends it, AddressSanitizer "
                    "can leave it waiting)";
#endif
    constexpr long kParentDelayMs = 300;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto writer = std::make_unique<PidWriter>();
    writer->pipe_write = fds[1];
    ThreadObject *thread = quarvel_NewThread();
    quarvel_RegisterCallback(thread, PidWriter::run, writer.get());

    quarvel_StartThread(thread, kParentDelayMs);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(child_findings(kParentDelayMs));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(writer->ran.wait_for_runs(1));
    close(fds[1]);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) & kChildSawOnlyItsOwnThread)
        << "the child had more threads than the one that forked";
    EXPECT_TRUE(WEXITSTATUS(status) & kChildsOwnStartRan) << "a start in the child did not run";
    std::vector<pid_t> writers;
    for (pid_t pid = 0; read(fds[0], &pid, sizeof pid) == sizeof pid;) {
        writers.push_back(pid);
    }
    close(fds[0]);
    EXPECT_EQ(writers, std::vector<pid_t>{getpid()})
        << "the pending callback ran elsewhere than in the parent, or more than once";
    quarvel_DeleteThread(thread);
}
#endif

}  // namespace
}  // namespace quarvel_test
