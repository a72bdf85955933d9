// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Starting workers: on a thread of their own, never early, once per start,
// with whatever was registered last.
#include "support/capture.h"
#include "support/library_fixture.h"
#include "support/span.h"
#include "support/threads.h"

#include <gtest/gtest.h>
#include <quarvel.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quarvel_test {
namespace {

using std::chrono::milliseconds;

// Only a broken start blocks its caller this long, even under an emulator.
constexpr milliseconds kStartReturnsWithin{500};

class StartTest : public LibraryTest {};

class DelayTest : public LibraryTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(DelayTest, RunsOnceOnANewThreadNoEarlierThanTheDelay)
{
    const std::uint32_t delay_ms = GetParam();
    ThreadObject *thread = new_thread();
    CallbackProbe &probe = new_probe();
    quarvel_RegisterCallback(thread, CallbackProbe::record_run, &probe);

    const auto started = Clock::now();
    quarvel_StartThread(thread, delay_ms);
    const auto returned = Clock::now();

    EXPECT_LT(elapsed(started, returned), Span(kStartReturnsWithin))
        << "the start waited for its worker";
    ASSERT_TRUE(probe.wait_for_runs(1, milliseconds(delay_ms) + kGenerousTimeout));
    const CallbackProbe::Run run = probe.run(0);
    EXPECT_GE(elapsed(started, run.at), ms(delay_ms)) << "the callback ran early";
    EXPECT_NE(run.thread, std::this_thread::get_id());
    EXPECT_EQ(run.arg, &probe);
    EXPECT_EQ(probe.runs(), 1);
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayTest, ::testing::Values(0U, 1U, 20U, 250U, 1000U),
                         [](const auto &info) { return std::to_string(info.param) + "ms"; });

TEST_F(StartTest, TwoStartsRunTwiceWithTheRecordsArgument)
{
    ThreadObject *thread = new_thread();
    CallbackProbe &probe = new_probe();
    quarvel_RegisterCallback(thread, CallbackProbe::record_run, &probe);

    quarvel_StartThread(thread, 0);
    ASSERT_TRUE(probe.wait_for_runs(1));
    const auto second_start = Clock::now();
    quarvel_StartThread(thread, 50);
    ASSERT_TRUE(probe.wait_for_runs(2));

    EXPECT_EQ(probe.runs(), 2);
    EXPECT_EQ(probe.run(0).arg, &probe);
    EXPECT_EQ(probe.run(1).arg, &probe);
    EXPECT_GE(elapsed(second_start, probe.run(1).at), ms(50))
        << "second start kept the first delay";
    EXPECT_NE(probe.run(1).thread, std::this_thread::get_id());
}

TEST_F(StartTest, RegisteringAgainReplacesCallbackAndArgument)
{
    ThreadObject *thread = new_thread();
    CallbackProbe &first = new_probe();
    CallbackProbe &second = new_probe();
    quarvel_RegisterCallback(thread, CallbackProbe::record_other_run, &first);
    quarvel_RegisterCallback(thread, CallbackProbe::record_run, &second);

    quarvel_StartThread(thread, 0);
    ASSERT_TRUE(second.wait_for_runs(1));

    EXPECT_EQ(second.run(0).callback, &CallbackProbe::record_run);
    EXPECT_EQ(second.run(0).arg, &second);
    EXPECT_EQ(first.runs(), 0);
}

TEST_F(StartTest, RefusedStartLeavesRegistrationReadyAndLaterStartUsesItsOwnDelay)
{
    ThreadObject *thread = new_thread();
    CallbackProbe &probe = new_probe();

    // Whether a refused start stores its delay only a worker already started
    // could see: the later start here writes its own over it either way, so
    // core_test.cpp's RefusedStartLeavesThePendingWorkersDelay checks that.
    // Here: the refused start spoils nothing, and the later start waits for
    // its own delay: not none, not the refused one's endless one.
    const CapturedOutput refused = capture_output([&] { quarvel_StartThread(thread, UINT32_MAX); });
    EXPECT_EQ(refused.out, as_written("Please register Callback before start thread\n"));

    constexpr std::uint32_t kLaterDelayMs = 50;
    quarvel_RegisterCallback(thread, CallbackProbe::record_run, &probe);
    const auto started = Clock::now();
    quarvel_StartThread(thread, kLaterDelayMs);
    ASSERT_TRUE(probe.wait_for_runs(1, milliseconds(kLaterDelayMs) + kGenerousTimeout))
        << "the later start kept the refused start's delay";
    EXPECT_GE(elapsed(started, probe.run(0).at), ms(kLaterDelayMs))
        << "the later start did not wait for its own delay";
    EXPECT_EQ(probe.run(0).arg, &probe);
}

TEST_F(StartTest, NullCallbackClearsAndANewRegistrationWorksAgain)
{
    ThreadObject *thread = new_thread();
    CallbackProbe &probe = new_probe();
    quarvel_RegisterCallback(thread, CallbackProbe::record_run, &probe);
    quarvel_RegisterCallback(thread, nullptr, nullptr);
    const CapturedOutput cleared = capture_output([&] { quarvel_StartThread(thread, 0); });
    EXPECT_EQ(cleared.out, as_written("Please register Callback before start thread\n"));

    quarvel_RegisterCallback(thread, CallbackProbe::record_run, &probe);
    quarvel_StartThread(thread, 0);
    ASSERT_TRUE(probe.wait_for_runs(1));
    EXPECT_EQ(probe.runs(), 1);
}

TEST_F(StartTest, RecordsAreIndependent)
{
    ThreadObject *quick = new_thread();
    ThreadObject *slow = new_thread();
    CallbackProbe &quick_probe = new_probe();
    CallbackProbe &slow_probe = new_probe();
    quarvel_RegisterCallback(quick, CallbackProbe::record_run, &quick_probe);
    quarvel_RegisterCallback(slow, CallbackProbe::record_run, &slow_probe);

    const auto started = Clock::now();
    quarvel_StartThread(slow, 300);
    quarvel_StartThread(quick, 0);

    ASSERT_TRUE(quick_probe.wait_for_runs(1));
    ASSERT_TRUE(slow_probe.wait_for_runs(1));
    EXPECT_GE(elapsed(started, slow_probe.run(0).at), ms(300));
    EXPECT_LT(elapsed(started, quick_probe.run(0).at), elapsed(started, slow_probe.run(0).at));
}

// --- Callbacks of other shapes ---------------------------------------------

struct SelfDeleting {
    ThreadObject *thread = nullptr;
    CallbackProbe *probe = nullptr;
};

void QUARVEL_CALL delete_own_record(void *arg)
{
    auto *self = static_cast<SelfDeleting *>(arg);
    quarvel_DeleteThread(self->thread);
    CallbackProbe::record_run(self->probe);
}

class SelfDeleteTest : public LibraryTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(SelfDeleteTest, CallbackDeletesItsOwnRecordAndItsWorkerEnds)
{
    const int threads_before = settled_thread_count();
    CallbackProbe &probe = new_probe();
    SelfDeleting self{quarvel_NewThread(), &probe};
    ASSERT_NE(self.thread, nullptr);
    quarvel_RegisterCallback(self.thread, delete_own_record, &self);

    quarvel_StartThread(self.thread, GetParam());

    ASSERT_TRUE(probe.wait_for_runs(1));
    EXPECT_TRUE(wait_for_thread_count_at_most(threads_before, kGenerousTimeout))
        << "the worker did not end after its callback";
}

INSTANTIATE_TEST_SUITE_P(Delays, SelfDeleteTest, ::testing::Values(0U, 20U),
                         [](const auto &info) { return std::to_string(info.param) + "ms"; });

// Callbacks written to return something, registered through a cast as a host
// in C would. The worker ignores the value, whatever register it comes in.
int QUARVEL_CALL returns_int(void *probe)
{
    CallbackProbe::record_run(probe);
    return 42;
}

void *QUARVEL_CALL returns_pointer(void *probe)
{
    CallbackProbe::record_run(probe);
    return probe;
}

double QUARVEL_CALL returns_double(void *probe)
{
    CallbackProbe::record_run(probe);
    return 2.5;
}

struct ReturningCallback {
    const char *name;
    ThreadCallback callback;
};

class ReturnValueTest : public LibraryTest,
                        public ::testing::WithParamInterface<ReturningCallback> {};

TEST_P(ReturnValueTest, ValueIsIgnored)
{
    ThreadObject *thread = new_thread();
    CallbackProbe &probe = new_probe();
    quarvel_RegisterCallback(thread, GetParam().callback, &probe);

    quarvel_StartThread(thread, 0);
    ASSERT_TRUE(probe.wait_for_runs(1));
    quarvel_StartThread(thread, 0);
    ASSERT_TRUE(probe.wait_for_runs(2));
    EXPECT_EQ(probe.run(1).arg, &probe);
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, ReturnValueTest,
    ::testing::Values(
        ReturningCallback{"Int", reinterpret_cast<ThreadCallback>(returns_int)},
        ReturningCallback{"Pointer", reinterpret_cast<ThreadCallback>(returns_pointer)},
        ReturningCallback{"Double", reinterpret_cast<ThreadCallback>(returns_double)}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The worker's stack -----------------------------------------------------

struct StackReport {
    CallbackProbe probe;
    std::size_t size = 0;
};

void QUARVEL_CALL report_stack_size(void *arg)
{
    auto *report = static_cast<StackReport *>(arg);
    report->size = current_stack_size();
    CallbackProbe::record_run(&report->probe);
}

#if !defined(_WIN32)
TEST_F(StartTest, WorkerRunsOnTheSmallRequestedStack)
{
    if (current_stack_size() == 0) {
        GTEST_SKIP() << "this platform does not report a thread's stack size";
    }
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer enlarges every thread's stack";
#endif
    ThreadObject *thread = new_thread();
    auto report = std::make_unique<StackReport>();
    quarvel_RegisterCallback(thread, report_stack_size, report.get());

    quarvel_StartThread(thread, 0);
    ASSERT_TRUE(report->probe.wait_for_runs(1));

    // At least the 32776 bytes asked for, and above them what the C library
    // keeps in the block (this program's thread-local storage, the system's
    // minimum thread stack for its descriptor, page rounding); far from the
    // default of several MiB.
    constexpr std::size_t kRequested = 32776;
    constexpr std::size_t kTestProgramsTls = 64 * 1024;
    EXPECT_GE(report->size, kRequested);
    EXPECT_LE(report->size, kRequested + minimum_stack_size() + kTestProgramsTls);
}
#else
struct WindowsStackReport {
    CallbackProbe probe;
    std::size_t reserved = 0;
    std::size_t committed = 0;
};

void QUARVEL_CALL report_windows_stack(void *arg)
{
    auto *report = static_cast<WindowsStackReport *>(arg);
    report->reserved = current_stack_size();
    report->committed = current_stack_commit();
    CallbackProbe::record_run(&report->probe);
}

// Windows takes the size asked for as the stack's first commit and reserves
// the program's default (from its header) whatever is asked.
TEST_F(StartTest, WorkerGetsTheProgramsReserveWithTheRequestedStackCommitted)
{
    ThreadObject *thread = new_thread();
    auto report = std::make_unique<WindowsStackReport>();
    quarvel_RegisterCallback(thread, report_windows_stack, report.get());

    quarvel_StartThread(thread, 0);
    ASSERT_TRUE(report->probe.wait_for_runs(1));

    constexpr std::size_t kRequested = 32776;
    const std::size_t program_reserve = program_stack_reserve();
    std::printf(
        "the callback's stack: %zu bytes reserved (the program's reserve: %zu), %zu committed\n",
        report->reserved, program_reserve, report->committed);
    EXPECT_EQ(report->reserved, program_reserve);
    EXPECT_GE(report->committed, kRequested);
}
#endif

}  // namespace
}  // namespace quarvel_test
