// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The platform layer on Windows: the C runtime's _beginthread, and the
// kernel's Sleep, topped up against the performance counter. The message
// print is the C runtime's own and differs by runtime (print_message_*.cpp).
// The C headers come first, before any C++ header, as in the print.
#include <process.h>
#include <windows.h>

#include "platform.h"
#include "sleep_at_least.h"
#include "thread_object.h"

namespace quarvel::platform {
namespace {

// Set once the DLL has pinned itself; never cleared, since a pin lasts as
// long as the process. Reads and writes of an aligned LONG are atomic on
// Windows, and no order is needed: two first starts that both pin do no
// harm, and a later start costs one plain load. (No <atomic>: the library
// uses no C++ runtime, and some Windows toolchains bring none.)
volatile LONG module_pinned = 0;

// A worker runs the DLL's code until its very last instruction, after the
// callback has returned, and the host cannot see when that is. So from the
// first start on the DLL stays loaded whatever FreeLibrary calls follow; a
// host that never starts a worker can still unload it.
void pin_module_once()
{
    if (module_pinned != 0) {
        return;
    }
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(const_cast<LONG *>(&module_pinned)), &self);
    module_pinned = 1;
}

std::int64_t performance_counter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

void start_thread_routine(void *record, std::size_t stack_size)
{
    pin_module_once();
    // _beginthread makes the thread detached: the runtime closes its handle
    // when ThreadRoutine returns.
    _beginthread(ThreadRoutine, static_cast<unsigned>(stack_size), record);
}

// Sleep may return up to a clock tick before the time asked; INFINITE is the
// all-ones delay, passed on unchanged.
void sleep_ms(std::uint32_t ms)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    sleep_at_least(
        ms, [](std::uint32_t part) { Sleep(part); }, performance_counter, frequency.QuadPart);
}

}  // namespace quarvel::platform
