// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The Windows platform layer (src/win/platform_windows.cpp and
// print_message_ucrt.cpp) against fakes of the C runtime and the kernel
// (windows_fakes/), for what Wine cannot show: the stack size that
// _beginthread is asked for (Wine commits the whole reserve whatever it is
// asked), the top-up of a Sleep that returns early (Wine's never does), and
// the thread's invalid-parameter handler around the Universal C runtime's
// printf (Wine's calls no handler). Single-threaded: the fakes run nothing
// on threads of their own.
#include "unit/windows_fakes/fake_windows_calls.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <quarvel.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform.h"
#include "thread_object.h"

namespace quarvel_test {
namespace {

struct BeginthreadCall {
    void(__cdecl *routine)(void *);
    unsigned stack_size;
    void *arg;
};

// What the layer asked of the fakes, and how they answer.
struct FakeWindows {
    std::vector<BeginthreadCall> threads;  // recorded, never run by the fake
    int pins = 0;
    DWORD pin_flags = 0;

    // The performance counter moves only when the fake Sleep sleeps: the n-th
    // finite sleep advances it by what was asked less early_ticks[n].
    std::int64_t ticks_per_second = 10'000'000;
    std::int64_t now = 1'000'000'007;  // far from zero, as a real counter is
    std::vector<std::int64_t> early_ticks;
    std::vector<std::uint32_t> sleeps;

    // The runtime's printf, and its thread's invalid-parameter handler. On a
    // Unicode-mode stdout the Universal C runtime calls that handler (or,
    // with none, its default one, which ends the process) and fails.
    std::string printed;
    bool unicode_stdout = false;
    _invalid_parameter_handler thread_handler = nullptr;
    std::vector<_invalid_parameter_handler> handler_during_printf;
    bool process_ended = false;
};

FakeWindows &fake()
{
    static FakeWindows windows;
    return windows;
}

_invalid_parameter_handler __cdecl set_thread_handler(_invalid_parameter_handler handler)
{
    const _invalid_parameter_handler previous = fake().thread_handler;
    fake().thread_handler = handler;
    return previous;
}

}  // namespace
}  // namespace quarvel_test

using quarvel_test::fake;

uintptr_t quarvel_fake_beginthread(void(__cdecl *routine)(void *), unsigned stack_size, void *arg)
{
    fake().threads.push_back({routine, stack_size, arg});
    return 1;
}

BOOL quarvel_fake_GetModuleHandleExW(DWORD flags, LPCWSTR, HMODULE *module)
{
    ++fake().pins;
    fake().pin_flags = flags;
    *module = nullptr;
    return TRUE;
}

void quarvel_fake_Sleep(DWORD ms)
{
    auto &windows = fake();
    const std::size_t n = windows.sleeps.size();
    windows.sleeps.push_back(ms);
    if (ms == INFINITE) {
        return;
    }
    const std::int64_t early = n < windows.early_ticks.size() ? windows.early_ticks[n] : 0;
    const std::int64_t asked = std::int64_t{ms} / 1000 * windows.ticks_per_second +
                               std::int64_t{ms} % 1000 * windows.ticks_per_second / 1000;
    windows.now += asked - early;
}

BOOL quarvel_fake_QueryPerformanceCounter(LARGE_INTEGER *now)
{
    now->QuadPart = fake().now;
    return TRUE;
}

BOOL quarvel_fake_QueryPerformanceFrequency(LARGE_INTEGER *frequency)
{
    frequency->QuadPart = fake().ticks_per_second;
    return TRUE;
}

int quarvel_fake_printf(const char *format, ...)
{
    auto &windows = fake();
    windows.handler_during_printf.push_back(windows.thread_handler);
    if (windows.unicode_stdout) {
        if (windows.thread_handler == nullptr) {
            windows.process_ended = true;
        } else {
            windows.thread_handler(L"narrow print on a Unicode stream", L"printf", L"", 0, 0);
        }
        errno = EINVAL;
        return -1;
    }
    EXPECT_STREQ(format, "%s");
    va_list args;
    va_start(args, format);
    const std::string text = va_arg(args, const char *);
    va_end(args);
    windows.printed += text;
    return static_cast<int>(text.size());
}

// The layer declares the handler's setter itself, imported from the
// runtime's DLL, and calls it through the import's pointer: __imp_ and the
// function's symbol, which on 32-bit x86 begins with an underscore.
#define QUARVEL_TEST_STRING(x) #x
#define QUARVEL_TEST_EXPANDED_STRING(x) QUARVEL_TEST_STRING(x)
#define QUARVEL_TEST_IMPORT_POINTER(name)                                                          \
    "__imp_" QUARVEL_TEST_EXPANDED_STRING(__USER_LABEL_PREFIX__) name
using HandlerSetter = _invalid_parameter_handler(__cdecl *)(_invalid_parameter_handler);
extern "C" {
HandlerSetter quarvel_fake_set_thread_handler_import __asm__(QUARVEL_TEST_IMPORT_POINTER(
    "quarvel_fake_set_thread_handler")) = quarvel_test::set_thread_handler;
}

namespace quarvel_test {
namespace {

class WindowsPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { fake() = FakeWindows{}; }
};

// --- The thread start ------------------------------------------------------

TEST_F(WindowsPlatformTest, BeginthreadIsAskedForTheStackSizeTheStartGives)
{
    int record = 0;
    for (const std::size_t stack_size : {std::size_t{32776}, std::size_t{65536}}) {
        fake().threads.clear();

        quarvel::platform::start_thread_routine(&record, stack_size);

        ASSERT_EQ(fake().threads.size(), 1U);
        EXPECT_EQ(fake().threads[0].stack_size, stack_size);
        EXPECT_EQ(fake().threads[0].routine, &quarvel::ThreadRoutine);
        EXPECT_EQ(fake().threads[0].arg, &record);
    }
}

struct Callback {
    int runs = 0;
    static void QUARVEL_CALL run(void *arg) { ++static_cast<Callback *>(arg)->runs; }
};

// What a host's start comes to: one thread of 32776 bytes (0x8008) that
// runs the callback, and the DLL pinned on the first start only.
TEST_F(WindowsPlatformTest, StartAsksForOneThreadOfTheWorkersStackSizeThatRunsTheCallback)
{
    Callback callback;
    ThreadObject *thread = quarvel_NewThread();
    ASSERT_NE(thread, nullptr);
    quarvel_RegisterCallback(thread, Callback::run, &callback);

    quarvel_StartThread(thread, 0);
    quarvel_StartThread(thread, 0);

    ASSERT_EQ(fake().threads.size(), 2U);
    for (const BeginthreadCall &call : fake().threads) {
        EXPECT_EQ(call.stack_size, 32776U);
        EXPECT_EQ(call.arg, thread);
        call.routine(call.arg);
    }
    EXPECT_EQ(callback.runs, 2);
    EXPECT_EQ(fake().pins, 1);
    EXPECT_EQ(fake().pin_flags,
              DWORD{GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS});
    quarvel_DeleteThread(thread);
}

// --- The worker's sleep ----------------------------------------------------

struct SleepCase {
    std::string name;
    std::uint32_t delay_ms;
    std::int64_t ticks_per_second;
    std::vector<std::int64_t> early_ticks;
    std::vector<std::uint32_t> sleeps;  // what Sleep is asked, in order
};

void PrintTo(const SleepCase &c, std::ostream *os)
{
    *os << c.name;
}

class SleepTest : public WindowsPlatformTest, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(SleepTest, SleepsUntilTheWholeDelayHasPassedOnThePerformanceCounter)
{
    const SleepCase &c = GetParam();
    fake().ticks_per_second = c.ticks_per_second;
    fake().early_ticks = c.early_ticks;
    const std::int64_t start = fake().now;

    quarvel::platform::sleep_ms(c.delay_ms);

    EXPECT_EQ(fake().sleeps, c.sleeps);
    if (c.delay_ms == INFINITE) {
        return;  // passed on as it is, never counted
    }
    const std::int64_t wanted = c.delay_ms / 1000 * c.ticks_per_second +
                                (c.delay_ms % 1000 * c.ticks_per_second + 999) / 1000;
    EXPECT_GE(fake().now - start, wanted)
        << "woke " << wanted - (fake().now - start) << " ticks early";
}

// 15.625 ms is the default clock tick; 3,579,545 Hz the ACPI timer's rate.
INSTANTIATE_TEST_SUITE_P(
    Sleeps, SleepTest,
    ::testing::Values(
        SleepCase{"SleepKeepsItsWord", 100, 10'000'000, {}, {100}},
        SleepCase{"SleepEndsOneClockTickEarly", 100, 10'000'000, {156'250}, {100, 16}},
        SleepCase{"TopUpEndsEarlyToo", 100, 10'000'000, {156'250, 150'000}, {100, 16, 15}},
        SleepCase{"OnTheCountersOwnRate", 7, 3'579'545, {20'000}, {7, 6}},
        SleepCase{"ForeverIsOneSleep", INFINITE, 10'000'000, {156'250}, {INFINITE}}),
    [](const auto &info) { return info.param.name; });

// --- The Universal C runtime's print ---------------------------------------

void __cdecl hosts_handler(const wchar_t *, const wchar_t *, const wchar_t *, unsigned int,
                           uintptr_t)
{
    ADD_FAILURE() << "the host's invalid-parameter handler was called";
}

struct PrintCase {
    const char *name;
    _invalid_parameter_handler hosts_thread_handler;
    bool unicode_stdout;
};

void PrintTo(const PrintCase &c, std::ostream *os)
{
    *os << c.name;
}

class UcrtPrintTest : public WindowsPlatformTest,
                      public ::testing::WithParamInterface<PrintCase> {};

TEST_P(UcrtPrintTest, PrintsUnderAHandlerThatReturnsAndPutsTheThreadsOwnBack)
{
    const PrintCase &c = GetParam();
    fake().thread_handler = c.hosts_thread_handler;
    fake().unicode_stdout = c.unicode_stdout;

    quarvel::platform::print_message(quarvel::kNullThreadMessage);

    EXPECT_FALSE(fake().process_ended) << "printf ran with no handler of the thread's";
    ASSERT_EQ(fake().handler_during_printf.size(), 1U);
    EXPECT_NE(fake().handler_during_printf[0], nullptr);
    EXPECT_NE(fake().handler_during_printf[0], &hosts_handler);
    EXPECT_EQ(fake().thread_handler, c.hosts_thread_handler) << "the thread's handler not put back";
    EXPECT_EQ(fake().printed, c.unicode_stdout ? "" : quarvel::kNullThreadMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Prints, UcrtPrintTest,
    ::testing::Values(PrintCase{"NoHandlerOfTheThreads", nullptr, false},
                      PrintCase{"TheHostsOwnHandler", hosts_handler, false},
                      PrintCase{"UnicodeStdoutNoHandlerOfTheThreads", nullptr, true},
                      PrintCase{"UnicodeStdoutTheHostsOwnHandler", hosts_handler, true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarvel_test
