/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#include "threads.h"

#include <cstdlib>
#include <thread>

#ifdef __linux__
#include <dirent.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace quarvel_test {

#ifdef __linux__

std::vector<int> thread_ids()
{
    // Stays empty when the directory cannot be opened, which thread_count() then reports as 0.
    std::vector<int> ids;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks)) {
            // Skips "." and ".."; the other entries are named by thread id.
            if (entry->d_name[0] != '.') {
                ids.push_back(std::atoi(entry->d_name));
            }
        }
        closedir(tasks);
    }
    return ids;
}

std::size_t current_stack_size()
{
    // pthread_getattr_np initialises this object with the running thread's actual attributes, so
    // it must be destroyed once read, but not when the call fails.
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

std::size_t stack_room_below_caller()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    void *lowest = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    // The frame rather than a local, which a sanitizer may keep elsewhere.
    const auto *here = static_cast<const char *>(__builtin_frame_address(0));
    const auto *bottom = static_cast<const char *>(lowest);
    // The stack grows down towards its lowest address, so the room is the distance from this frame
    // to it: a frame 5000 bytes above the bottom gives 5000. A frame at or below the bottom gives
    // 0 instead of wrapping round.
    return here > bottom ? static_cast<std::size_t>(here - bottom) : 0;
}

ThreadEnd ThreadEnd::of_current_thread()
{
    // The kernel's id rather than pthread_self(), because wait() looks it up as a name under
    // /proc/self/task.
    return ThreadEnd(static_cast<std::intptr_t>(syscall(SYS_gettid)));
}

ThreadEnd::~ThreadEnd() = default;

// A thread of the process is listed until it has ended, and then at once no
// longer: the kernel lets a thread of a group go as it exits.
bool ThreadEnd::wait(std::chrono::milliseconds timeout) const
{
    const std::string task = "/proc/self/task/" + std::to_string(id_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The entry is looked up before the clock, so a thread that has already ended gives true even
    // with a timeout of zero.
    while (access(task.c_str(), F_OK) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::size_t minimum_stack_size()
{
    const long minimum = sysconf(_SC_THREAD_STACK_MIN);
    // sysconf returns -1 when it has no value, which must not turn into a huge size.
    return minimum > 0 ? static_cast<std::size_t>(minimum) : 0;
}

#else

std::vector<int> thread_ids()
{
    return {};
}

#ifndef _WIN32  // support/windows_stack.cpp measures it there
std::size_t current_stack_size()
{
    return 0;
}
#endif

std::size_t stack_room_below_caller()
{
    return 0;
}

std::size_t minimum_stack_size()
{
    return 0;
}

#ifdef _WIN32

ThreadEnd ThreadEnd::of_current_thread()
{
    // GetCurrentThread() would give a pseudo handle that means whichever thread uses it, so a
    // waiter would wait on itself. OpenThread gives a real handle, which this object owns and
    // closes; on failure it is null, kept as 0.
    return ThreadEnd(
        reinterpret_cast<std::intptr_t>(OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId())));
}

ThreadEnd::~ThreadEnd()
{
    if (id_ != 0) {
        CloseHandle(reinterpret_cast<HANDLE>(id_));
    }
}

// A thread's handle is signalled once the thread has ended, after the DLLs'
// thread detach.
bool ThreadEnd::wait(std::chrono::milliseconds timeout) const
{
    // Without a handle the end cannot be seen, so the answer is false at once, without waiting for
    // the timeout.
    return id_ != 0 && WaitForSingleObject(reinterpret_cast<HANDLE>(id_),
                                           static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

#else

ThreadEnd ThreadEnd::of_current_thread()
{
    return ThreadEnd(0);
}

ThreadEnd::~ThreadEnd() = default;

bool ThreadEnd::wait(std::chrono::milliseconds) const
{
    return true;
}

#endif

#endif

ThreadEnd::ThreadEnd(ThreadEnd &&other) noexcept : id_(other.id_)
{
    // Ownership moves with the id: on Windows the moved-from object would otherwise close the same
    // handle a second time.
    other.id_ = 0;
}

int settled_thread_count()
{
    // A static initialiser runs once per process, so the first call alone pays for starting and
    // joining an empty thread; later calls just count.
    static const bool runtime_threads_started = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)runtime_threads_started;
    return thread_count();
}

int thread_count()
{
    return static_cast<int>(thread_ids().size());
}

bool wait_for_thread_count_at_most(int count, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Where thread_count() is 0 for want of data, the loop is not entered for any count from 0 up.
    while (thread_count() > count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace quarvel_test
