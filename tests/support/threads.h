// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// What the process can tell about its own threads, where the platform lets
// it: how many there are, and how large the current thread's stack is.
#ifndef QUARVEL_TEST_THREADS_H
#define QUARVEL_TEST_THREADS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// One thread's end, to wait for from another thread: taken on the thread
// itself, as a thread that the library started has no handle of the host's.
class ThreadEnd {
public:
    static ThreadEnd of_current_thread();
    ThreadEnd(ThreadEnd &&other) noexcept;
    ThreadEnd &operator=(ThreadEnd &&other) = delete;
    ~ThreadEnd();

    // Waits until the thread has ended: it has come back from its start
    // routine, and the system has let it go. False when the timeout passes
    // first; true at once where the platform does not say.
    bool wait(std::chrono::milliseconds timeout) const;

private:
    explicit ThreadEnd(std::intptr_t id) : id_(id) {}
    std::intptr_t id_;  // the kernel's thread id on Linux, a handle on Windows
};

// Size of the calling thread's stack in bytes; 0 where not known.
std::size_t current_stack_size();

// Bytes of the calling thread's stack below the caller's frame, down to the
// lowest address the thread's bounds give it (what a callback can still use,
// less this function's own frame); 0 where not known.
std::size_t stack_room_below_caller();

// The smallest stack the system starts a thread with; 0 where not known.
std::size_t minimum_stack_size();

// Windows only (support/windows_stack.cpp), where a thread's stack is a
// reservation committed as it grows: how much of the calling thread's stack
// memory backs now, and the stack reserve in the program's own header.
std::size_t current_stack_commit();
std::size_t program_stack_reserve();

}  // namespace quarvel_test

#endif
