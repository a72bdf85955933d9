// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// What the process can tell about its own threads, where the platform lets
// it: how many there are, and how large the current thread's stack is.
#ifndef QUARVEL_TEST_THREADS_H
#define QUARVEL_TEST_THREADS_H

#include <chrono>
#include <cstddef>
#include <vector>

namespace quarvel_test {

// The kernel's ids of this process's threads now; none where the platform
// does not say.
std::vector<int> thread_ids();

// Threads of this process now; 0 where the platform does not say.
int thread_count();

// The same, once the helper threads that a runtime starts along with the
// first new thread (ThreadSanitizer's, for one) are up: a baseline that the
// count returns to when every worker has ended.
int settled_thread_count();

// Waits until the process has at most `count` threads (true at once where
// the platform does not say).
bool wait_for_thread_count_at_most(int count, std::chrono::milliseconds timeout);

// Size of the calling thread's stack in bytes; 0 where not known.
std::size_t current_stack_size();

// The smallest stack the system starts a thread with; 0 where not known.
std::size_t minimum_stack_size();

// Windows only (support/windows_stack.cpp), where a thread's stack is a
// reservation committed as it grows: how much of the calling thread's stack
// memory backs now, and the stack reserve in the program's own header.
std::size_t current_stack_commit();
std::size_t program_stack_reserve();

}  // namespace quarvel_test

#endif
