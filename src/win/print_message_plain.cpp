// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The message print for msvcrt.dll and MSVCR80.dll: the runtime's printf as
// it is. Neither runtime has a per-thread invalid-parameter handler, and the
// process-wide one is the host's alone (see print_message_ucrt.cpp).
// The C header comes before any C++ header: libstdc++ switches printf to
// MinGW's own implementation, and the library must call the C runtime's
// printf, the one the host's output goes through.
#include <stdio.h>

#include "platform.h"

namespace quarvel::platform {

void print_message(const char *text)
{
    printf("%s", text);
}

}  // namespace quarvel::platform
