/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#include "footprint.h"

#include <sstream>
#include <thread>

#ifdef _WIN32
#include <vector>
#include <windows.h>
#else
#include <fstream>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#endif

namespace quarvel_test {

#ifdef _WIN32

Footprint current_footprint()
{
    Footprint footprint;
    if (HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        footprint.next_handle = reinterpret_cast<std::uintptr_t>(probe);
        CloseHandle(probe);
    }
    return footprint;
}

#else

// The address space as the sum of the mappings rather than VmSize: qemu-user
// shows a program its own mappings there, without the emulator's, whose
// memory for the threads it runs says nothing of the program's.
long mapped_kib()
{
    std::ifstream maps("/proc/self/maps");
    unsigned long long bytes = 0;
    for (std::string line; std::getline(maps, line);) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-' && end > start) {
            bytes += end - start;
        }
    }
    return static_cast<long>(bytes / 1024);
}

long status_threads()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        long threads = 0;
        if (fields >> key >> threads && key == "Threads:") {
            return threads;
        }
    }
    return 0;
}

Footprint current_footprint()
{
    Footprint footprint;
    footprint.threads = status_threads();
    footprint.address_space_kib = mapped_kib();
    return footprint;
}

#endif

std::string describe(const Footprint &footprint)
{
    std::ostringstream text;
    const char *separator = "";
    if (footprint.threads != 0) {
        text << "threads " << footprint.threads;
        separator = ", ";
    }
    if (footprint.address_space_kib != 0) {
        text << separator << "address space " << footprint.address_space_kib << " KiB";
        separator = ", ";
    }
    if (footprint.next_handle != 0) {
        text << separator << "next handle 0x" << std::hex << footprint.next_handle;
    }
    return text.str();
}

namespace {

// Handles that the process itself may open for good as it goes on (Wine
// kept up to three over the suite's 200 rounds); a handle kept per start
// comes to one per start. Handle values step by 4.
constexpr std::uintptr_t kSpareHandles = 16;
constexpr std::uintptr_t kHandleValueStep = 4;

bool handles_back(const Footprint &baseline, const Footprint &now)
{
    return now.next_handle <= baseline.next_handle + kSpareHandles * kHandleValueStep;
}

}  // namespace

bool wait_for_footprint_back_to(const Footprint &baseline, std::chrono::milliseconds timeout,
                                Footprint &now)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        now = current_footprint();
        if (now.threads <= baseline.threads && handles_back(baseline, now)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

#if defined(QUARVEL_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocators keep statistics of their own (declared here as
// GCC installs no header for them); weak, should a runtime lack it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
#define QUARVEL_SANITIZER_HEAP 1
#endif

namespace {

bool under_valgrind()
{
#if defined(RUNNING_ON_VALGRIND)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

#ifdef _WIN32
long long heap_bytes_busy(HANDLE heap)
{
    if (!HeapLock(heap)) {
        return 0;
    }
    long long bytes = 0;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
            bytes += static_cast<long long>(entry.cbData);
        }
    }
    HeapUnlock(heap);
    return bytes;
}
#endif

}  // namespace

std::string heap_unmeasured_by()
{
    if (under_valgrind()) {
        return "valgrind puts an allocator of its own in the C runtime's place";
    }
#if defined(QUARVEL_SANITIZER_HEAP)
    if (__sanitizer_get_current_allocated_bytes == nullptr) {
        return "the sanitizer's runtime keeps no statistics of its heap";
    }
    return {};
#elif defined(__GLIBC__) || defined(_WIN32)
    return {};
#else
    return "the C library keeps no statistics of its heap";
#endif
}

long long heap_bytes_in_use()
{
    if (!heap_unmeasured_by().empty()) {
        return -1;
    }
#if defined(QUARVEL_SANITIZER_HEAP)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    // Small blocks from the arenas, large ones mapped on their own.
#if __GLIBC_PREREQ(2, 33)
    const struct mallinfo2 heap = mallinfo2();
#else
    const struct mallinfo heap = mallinfo();  // int fields: enough for a test's heap
#endif
    return static_cast<long long>(heap.uordblks) + static_cast<long long>(heap.hblkhd);
#elif defined(_WIN32)
    std::vector<HANDLE> heaps(16);
    for (DWORD count = 0;; heaps.resize(count)) {
        count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
        if (count <= heaps.size()) {
            heaps.resize(count);
            break;
        }
    }
    long long bytes = 0;
    for (HANDLE heap : heaps) {
        bytes += heap_bytes_busy(heap);
    }
    return bytes;
#else
    return -1;
#endif
}

std::string footprint_distorted_by()
{
#if defined(QUARVEL_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "a sanitizer's runtime maps and keeps memory of its own for every thread";
#else
#if defined(RUNNING_ON_VALGRIND)
    if (RUNNING_ON_VALGRIND) {
        return "valgrind keeps a stack of its own for every thread it has run";
    }
#endif
    return {};
#endif
}

}  // namespace quarvel_test
