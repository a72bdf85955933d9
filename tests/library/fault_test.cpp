// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Faults of the platform around a start, on POSIX: a thread the system
// refuses, and signals that interrupt a worker's sleep.
#include "support/capture.h"
#include "support/library_fixture.h"
#include "support/span.h"
#include "support/threads.h"

#include <gtest/gtest.h>
#include <quarvel.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quarvel_test {
namespace {

using std::chrono::milliseconds;

#if defined(QUARVEL_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The address space this process has mapped now.
rlim_t mapped_bytes()
{
    unsigned long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

class FaultTest : public LibraryTest {};

TEST_F(FaultTest, RefusedThreadIsSilentRunsNothingAndTheNextStartWorks)
{
    if (kSanitized) {
        GTEST_SKIP() << "sanitizer runtimes need the address space this test takes away";
    }
#if defined(QUARVEL_EMULATED)
    GTEST_SKIP() << "the emulator lays out the program's address space itself";
#endif
    ThreadObject *thread = new_thread();
    CallbackProbe &probe = new_probe();
    quarvel_RegisterCallback(thread, CallbackProbe::record_run, &probe);
    const int threads_before = settled_thread_count();

    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &original), 0);
    bool limited = false;
    const CapturedOutput captured = capture_output([&] {
        // No room left for a new thread's stack: the system refuses it.
        rlimit tight = original;
        tight.rlim_cur = mapped_bytes() + 16 * 1024;
        limited = setrlimit(RLIMIT_AS, &tight) == 0;
        quarvel_StartThread(thread, 200);
        setrlimit(RLIMIT_AS, &original);
    });
    ASSERT_TRUE(limited);

    EXPECT_EQ(captured.out, "");
    EXPECT_EQ(captured.err, "");
    // A worker that got through would be sleeping out its 200 ms now.
    EXPECT_EQ(thread_count(), threads_before) << "the thread was not refused";

    quarvel_StartThread(thread, 0);
    ASSERT_TRUE(probe.wait_for_runs(1)) << "the record did not survive the refusal";
    EXPECT_TRUE(wait_for_thread_count_at_most(threads_before, kGenerousTimeout));
    EXPECT_EQ(probe.runs(), 1) << "the refused start ran after all";
}

std::atomic<int> signals_handled{0};

void count_signal(int)
{
    signals_handled.fetch_add(1);
}

TEST_F(FaultTest, SignalsDuringTheDelayNeverMakeACallbackEarly)
{
    // Without SA_RESTART, so that every signal interrupts the sleep.
    struct sigaction action {};
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);
    signals_handled = 0;

    constexpr int kWorkers = 8;
    const std::uint32_t delays[kWorkers] = {50, 100, 150, 200, 250, 300, 350, 400};
    std::vector<ThreadObject *> threads;
    std::vector<CallbackProbe *> probes;
    std::vector<Clock::time_point> started;
    for (std::uint32_t delay : delays) {
        threads.push_back(new_thread());
        probes.push_back(&new_probe());
        quarvel_RegisterCallback(threads.back(), CallbackProbe::record_run, probes.back());
        started.push_back(Clock::now());
        quarvel_StartThread(threads.back(), delay);
    }

    const pid_t pid = getpid();
    const int self = static_cast<int>(syscall(SYS_gettid));
    const auto give_up = Clock::now() + kGenerousTimeout;
    auto all_ran = [&] {
        for (CallbackProbe *probe : probes) {
            if (probe->runs() == 0) {
                return false;
            }
        }
        return true;
    };
    while (!all_ran() && Clock::now() < give_up) {
        for (int tid : thread_ids()) {
            if (tid != self) {
                syscall(SYS_tgkill, pid, tid, SIGUSR1);
            }
        }
        std::this_thread::sleep_for(milliseconds(1));  // pace of the signal storm
    }

    // Ignored from now on: a signal still in flight must not end the process.
    signal(SIGUSR1, SIG_IGN);
    EXPECT_GT(signals_handled.load(), 0) << "the signals did not reach the workers";
    for (int i = 0; i < kWorkers; ++i) {
        ASSERT_TRUE(probes[i]->wait_for_runs(1)) << "worker " << i;
        EXPECT_GE(elapsed(started[i], probes[i]->run(0).at), ms(delays[i]))
            << "a signal made the " << delays[i] << " ms callback early";
    }
}

}  // namespace
}  // namespace quarvel_test
