/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#include "threads.h"

#include <cstdlib>
#include <thread>

#ifdef __linux__
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace quarvel_test {

#ifdef __linux__

std::vector<int> thread_ids()
{
    std::vector<int> ids;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks)) {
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
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

std::size_t minimum_stack_size()
{
    const long minimum = sysconf(_SC_THREAD_STACK_MIN);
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

std::size_t minimum_stack_size()
{
    return 0;
}

#endif

int settled_thread_count()
{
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
    while (thread_count() > count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace quarvel_test
