// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// How large a stack to ask pthread_create for, so that the thread's start
// routine really has a given number of bytes. C libraries differ in what
// they do with the size: glibc carves the thread's static thread-local
// storage (every initially loaded module's TLS block plus a surplus for
// later initial-exec TLS) and the thread descriptor out of it, so a host
// with large TLS would otherwise leave the routine a fraction of what was
// asked, or no thread at all; musl adds them on top of it. The build picks
// the file for the C library it finds (posix_stack_glibc.cpp,
// posix_stack_musl.cpp).
#ifndef QUARVEL_POSIX_STACK_H
#define QUARVEL_POSIX_STACK_H

#include <cstddef>

namespace quarvel::platform {

// `usable` plus whatever the C library takes out of the size it is given,
// after its own rounding; never below the system's minimum.
// May look up the loaded modules: call it once, not on every start.
std::size_t stack_request_for(std::size_t usable);

}  // namespace quarvel::platform

#endif
