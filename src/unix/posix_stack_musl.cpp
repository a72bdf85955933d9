// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers
//
// The stack request on musl: its pthread_create maps the thread's TLS and
// its own needs besides the size it is given, and leaves the start routine
// that size in full (rounded up to pages). Adding them again would only
// make every worker's stack larger.
#include "posix_stack.h"

#include <unistd.h>

namespace quarvel::platform {

std::size_t stack_request_for(std::size_t usable)
{
    const long minimum = sysconf(_SC_THREAD_STACK_MIN);
    return minimum > 0 && usable < static_cast<std::size_t>(minimum)
               ? static_cast<std::size_t>(minimum)
               : usable;
}

}  // namespace quarvel::platform
