// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// A platform layer that only writes down what the library asks of it, so
// that the core's use of the platform can be checked exactly: which texts it
// prints, which threads it asks for, which sleeps its worker makes.
#ifndef QUARVEL_TEST_FAKE_PLATFORM_H
#define QUARVEL_TEST_FAKE_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarvel_test::fake_platform {

struct ThreadRequest {
    void *record;
    std::size_t stack_size;
};

struct Requests {
    std::string printed;
    std::vector<ThreadRequest> threads;  // asked for, never started
    std::vector<std::uint32_t> sleeps;
};

// What was asked since the last reset (single-threaded tests only).
Requests &requests();
void reset();

}  // namespace quarvel_test::fake_platform

#endif
