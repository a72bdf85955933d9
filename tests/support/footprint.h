// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// What a process holds for its threads, as far as the platform shows it: a
// worker that has ended must have given all of it back. Linux reports the
// threads and the mapped address space (/proc/self/status, /proc/self/maps); Windows has no
// handle count under Wine, but it hands out the lowest free handle value, so
// the value of a new handle grows with every handle left open.
#ifndef QUARVEL_TEST_FOOTPRINT_H
#define QUARVEL_TEST_FOOTPRINT_H

#include <chrono>
#include <cstdint>
#include <string>

namespace quarvel_test {

struct Footprint {
    long threads = 0;                // 0 where the platform does not say
    long address_space_kib = 0;      // 0 where the platform does not say
    std::uintptr_t next_handle = 0;  // 0 where the platform has no handles
};

Footprint current_footprint();

// "threads 3, address space 12345 KiB", with what the platform reports.
std::string describe(const Footprint &footprint);

// Waits until the process has no more threads than `baseline`, and no more
// handles beside a few that the process may open for itself (threads end,
// and the runtime closes their handles, a little after their callbacks
// return); false when the timeout passes first. Either way `now` is the
// footprint last seen.
bool wait_for_footprint_back_to(const Footprint &baseline, std::chrono::milliseconds timeout,
                                Footprint &now);

// Bytes that the C runtime's heap has handed out and not had back: glibc's
// statistics over all its arenas; under a sanitizer, its allocator's; on
// Windows, the blocks in use in every heap of the process, as the C
// runtimes (whichever one the library was built for) allocate from heaps of
// the process. -1 where the platform does not say; heap_unmeasured_by()
// then says why.
long long heap_bytes_in_use();
std::string heap_unmeasured_by();

// Whether a tool that runs the program changes its footprint out of all
// recognition: a sanitizer's runtime (its shadow memory, its quarantine of
// freed thread stacks) or valgrind, which keeps every thread's stack of its
// own. Empty when the numbers mean what they say.
std::string footprint_distorted_by();

}  // namespace quarvel_test

#endif
