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
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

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

// --- Callbacks that take their record back ---------------------------------

// Once its callback has begun, the record is the host's again: the callback
// may delete it, or register another callback and argument on it for a later
// start. Either way its worker leaves the record alone from then on, and
// ends: a later start finds exactly what the callback registered, with
// nothing written back by the worker (not even a field's old value).
struct OwnRecord : CallbackProbe {
    ThreadObject *thread = nullptr;
    bool deletes = false;
    OwnRecord *registers = nullptr;  // what the callback registers on its record
    std::optional<ThreadEnd> worker;
};

void QUARVEL_CALL take_back_own_record(void *arg)
{
    auto *self = static_cast<OwnRecord *>(static_cast<CallbackProbe *>(arg));
    self->worker.emplace(ThreadEnd::of_current_thread());
    if (self->deletes) {
        quarvel_DeleteThread(self->thread);
    } else {
        quarvel_RegisterCallback(self->thread, CallbackProbe::record_other_run,
                                 static_cast<CallbackProbe *>(self->registers));
    }
    CallbackProbe::record_run(arg);
}

struct TakingBack {
    const char *name;
    bool deletes;
};

void PrintTo(const TakingBack &taking_back, std::ostream *out)
{
    *out << taking_back.name;
}

// What the callback does, and the delay.
using OwnRecordCase = std::tuple<TakingBack, std::uint32_t>;

class OwnRecordTest : public ::testing::Test,
                      public ::testing::WithParamInterface<OwnRecordCase> {};

TEST_P(OwnRecordTest, CallbackTakesItBackAndItsWorkerLeavesItAndEnds)
{
    const auto [taking_back, delay_ms] = GetParam();
    const int threads_before = settled_thread_count();
    auto first = std::make_unique<OwnRecord>();
    auto second = std::make_unique<OwnRecord>();
    first->thread = quarvel_NewThread();
    ASSERT_NE(first->thread, nullptr);
    first->deletes = taking_back.deletes;
    first->registers = second.get();
    quarvel_RegisterCallback(first->thread, take_back_own_record,
                             static_cast<CallbackProbe *>(first.get()));

    quarvel_StartThread(first->thread, delay_ms);

    // After a failure a worker may still be pending on them: leave them.
    const auto leave_them = [&] {
        (void)first.release();
        (void)second.release();
    };
    if (!first->wait_for_runs(1, milliseconds(delay_ms) + kGenerousTimeout)) {
        leave_them();
        FAIL() << "the callback never ran";
    }
    if (!first->worker->wait(kGenerousTimeout) ||
        !wait_for_thread_count_at_most(threads_before, kGenerousTimeout)) {
        leave_them();
        FAIL() << "the worker did not end after its callback";
    }
    if (taking_back.deletes) {
        return;
    }
    ThreadObject *const thread = first->thread;
    quarvel_StartThread(thread, 0);
    // Its worker runs one of the two, whichever the record holds.
    const auto deadline = Clock::now() + kGenerousTimeout;
    while (first->runs() + second->runs() < 2 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    if (second->runs() != 1) {
        const int first_runs = first->runs();
        leave_them();
        FAIL() << "the later start did not run what the callback registered (" << first_runs
               << " runs with the first argument): the worker wrote to the record after its "
               << "callback had begun";
    }
    EXPECT_EQ(second->run(0).callback, &CallbackProbe::record_other_run)
        << "the later start ran the first callback: the worker wrote it back";
    EXPECT_EQ(first->runs(), 1);
    quarvel_DeleteThread(thread);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, OwnRecordTest,
                         ::testing::Combine(::testing::Values(TakingBack{"Deleting", true},
                                                              TakingBack{"Reregistering", false}),
                                            ::testing::Values(0U, 20U)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "ms";
                         });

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

#if !defined(_WIN32)
// Thread-local storage of this program's own, as much as a host that links a
// few large libraries has. glibc carves it out of every thread's stack: a
// stack request that forgot it would leave the callback well short of what
// it asked for, or be refused and end on the default stack.
constexpr std::size_t kTestProgramsOwnTls = 32 * 1024;
thread_local volatile char test_programs_tls[kTestProgramsOwnTls];

struct StackReport {
    CallbackProbe probe;
    std::size_t size = 0;
    std::size_t room = 0;
};

void QUARVEL_CALL report_stack_size(void *arg)
{
    auto *report = static_cast<StackReport *>(arg);
    report->room = stack_room_below_caller();
    report->size = current_stack_size();
    test_programs_tls[kTestProgramsOwnTls - 1] = 1;
    CallbackProbe::record_run(&report->probe);
}

TEST_F(StartTest, WorkerHasTheRoomOfAWindowsProgramsStackReserve)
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

    // Below the callback's frame, the 1 MiB that a Windows worker's stack
    // grows to by default, less the frames of the thread start above it, as
    // the TLS hosts measure it: what the C library takes from the stack for
    // the thread-local storage and the thread descriptor must not come out
    // of it. The whole stack is at least that, and above it what the C
    // library keeps in the block (the thread-local storage, the system's
    // minimum thread stack for its descriptor, page rounding); far from the
    // default of several MiB.
    constexpr std::size_t kRoom = 1024 * 1024;
    constexpr std::size_t kPromisedBelowTheCallback = kRoom - 2048;
    constexpr std::size_t kTestProgramsTls = 64 * 1024;
    std::printf("the callback's stack: %zu bytes below its frame, a stack of %zu bytes\n",
                report->room, report->size);
    EXPECT_GE(report->room, kPromisedBelowTheCallback)
        << "the request left out what the C library takes from the stack";
    EXPECT_GE(report->size, kRoom);
    EXPECT_LE(report->size, kRoom + minimum_stack_size() + kTestProgramsTls)
        << "the default stack, or one as large: was the request refused?";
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
