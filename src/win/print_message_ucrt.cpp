// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The message print for the Universal C runtime. Once the host has put
// stdout in a Unicode mode (_setmode with _O_U16TEXT, _O_U8TEXT or
// _O_WTEXT), this runtime takes a narrow printf on it for an invalid
// parameter, and its default handler of those ends the process: a misuse
// message would end the host. For the one call, this thread's own handler
// is one that returns, so that printf only fails (EINVAL, nothing written);
// the thread's previous handler, the host's or none, is back right after.
// Per thread: no other thread, and nothing process-wide, is touched.
// The C headers come before any C++ header: libstdc++ switches printf to
// MinGW's own implementation, and the library must call the C runtime's
// printf, the one the host's output goes through.
#include <stdio.h>
#include <stdlib.h>

#include "platform.h"

// Declared by the Universal C runtime's own headers, not by every
// mingw-w64's; exported by api-ms-win-crt-runtime-l1-1-0.dll.
extern "C" __declspec(dllimport) _invalid_parameter_handler
    __cdecl _set_thread_local_invalid_parameter_handler(_invalid_parameter_handler handler);

namespace quarvel::platform {
namespace {

void __cdecl ignore_invalid_parameter(const wchar_t *, const wchar_t *, const wchar_t *,
                                      unsigned int, uintptr_t)
{
}

}  // namespace

void print_message(const char *text)
{
    const _invalid_parameter_handler previous =
        _set_thread_local_invalid_parameter_handler(ignore_invalid_parameter);
    printf("%s", text);
    _set_thread_local_invalid_parameter_handler(previous);
}

}  // namespace quarvel::platform
