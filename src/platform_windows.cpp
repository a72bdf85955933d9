// The platform layer on Windows: the C runtime's printf and _beginthread,
// and the kernel's Sleep.
// The C headers come first, before any C++ header: libstdc++ switches
// printf to MinGW's own implementation, and the library must call the C
// runtime's printf, the one the host's output goes through.
#include <process.h>
#include <stdio.h>
#include <windows.h>

#include "platform.h"
#include "thread_object.h"

namespace quarvel::platform {

void print_message(const char *text)
{
    printf("%s", text);
}

void start_thread_routine(void *record, std::size_t stack_size)
{
    // _beginthread makes the thread detached: the runtime closes its handle
    // when ThreadRoutine returns.
    _beginthread(ThreadRoutine, static_cast<unsigned>(stack_size), record);
}

void sleep_ms(std::uint32_t ms)
{
    Sleep(ms);
}

}  // namespace quarvel::platform

// The DLL's entry point. The library has nothing to set up or tear down, so
// it takes the place of the toolchain's start-up code and only says yes.
extern "C" BOOL WINAPI quarvel_DllEntry(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
