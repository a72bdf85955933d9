/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#include "fake_platform.h"

#include "platform.h"

namespace quarvel_test::fake_platform {

Requests &requests()
{
    static Requests recorded;
    return recorded;
}

void reset()
{
    // Assigns into the one shared object, so references that requests() gave out earlier stay
    // valid and see the emptied record.
    requests() = Requests{};
}

}  // namespace quarvel_test::fake_platform

namespace quarvel::platform {

void print_message(const char *text)
{
    // Appended with no separator: successive messages run together in one string.
    quarvel_test::fake_platform::requests().printed += text;
}

void start_thread_routine(void *record, std::size_t stack_size)
{
    quarvel_test::fake_platform::requests().threads.push_back({record, stack_size});
}

void sleep_ms(std::uint32_t ms)
{
    // Returns at once, so even a UINT32_MAX delay costs a test no time.
    quarvel_test::fake_platform::requests().sleeps.push_back(ms);
}

}  // namespace quarvel::platform
