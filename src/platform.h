// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// What the library needs from the platform it runs on. Each platform has one
// file implementing these (unix/platform_posix.cpp; win/platform_windows.cpp
// with the message print of its C runtime, win/print_message_*.cpp);
// the build picks it, so the core never tests which platform it is on.
#ifndef QUARVEL_PLATFORM_H
#define QUARVEL_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace quarvel::platform {

// Writes a fixed text to standard output with the C runtime's printf, so
// that it lands in the host's own stdout buffer, in order with the host's
// output, and takes the host's stdout mode (CR LF in Windows text mode).
void print_message(const char *text);

// Asks for one detached thread with the given stack size that runs
// ThreadRoutine(record), and returns at once. A refusal is silent: then
// nothing runs. Allocates nothing of the library's own.
void start_thread_routine(void *record, std::size_t stack_size);

// Suspends the calling thread for at least `ms` milliseconds; never returns
// early, not even when a signal interrupts it.
void sleep_ms(std::uint32_t ms);

}  // namespace quarvel::platform

#endif
