// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The C runtime's and the kernel's functions that the Windows platform layer
// calls, as the test's fakes (windows_platform_test.cpp) stand in for them.
// The headers beside this one are found before the real ones when that layer
// is compiled for the test, include the real ones and send each call to its
// fake; the layer's sources stay as they are.
#ifndef QUARVEL_TEST_FAKE_WINDOWS_CALLS_H
#define QUARVEL_TEST_FAKE_WINDOWS_CALLS_H

#include <stdint.h>

// In the types that <windows.h> gives DWORD, BOOL, LARGE_INTEGER, LPCWSTR
// and HMODULE, so that this needs none of the headers it stands in for.
union _LARGE_INTEGER;
struct HINSTANCE__;

uintptr_t quarvel_fake_beginthread(void(__cdecl *routine)(void *), unsigned stack_size, void *arg);
int quarvel_fake_printf(const char *format, ...);
void quarvel_fake_Sleep(unsigned long ms);
int quarvel_fake_QueryPerformanceCounter(union _LARGE_INTEGER *now);
int quarvel_fake_QueryPerformanceFrequency(union _LARGE_INTEGER *frequency);
int quarvel_fake_GetModuleHandleExW(unsigned long flags, const wchar_t *name,
                                    struct HINSTANCE__ **module);

// _set_thread_local_invalid_parameter_handler: the layer declares it itself,
// imported from the runtime's DLL, so the fake comes as the import's pointer
// (windows_platform_test.cpp).
#define _set_thread_local_invalid_parameter_handler quarvel_fake_set_thread_handler

#endif
