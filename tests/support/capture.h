// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Captures what the process writes to its standard output and standard
// error file descriptors while a piece of code runs, byte for byte.
#ifndef QUARVEL_TEST_CAPTURE_H
#define QUARVEL_TEST_CAPTURE_H

#include <functional>
#include <string>

namespace quarvel_test {

struct CapturedOutput {
    std::string out;
    std::string err;
};

// Runs `action` with fds 1 and 2 redirected to files, then restores them.
// stdio is flushed on both sides, so output still buffered by printf counts.
CapturedOutput capture_output(const std::function<void()> &action);

// A line as the C runtime writes it to standard output in its default mode:
// "\n" on POSIX, "\r\n" in Windows text mode.
std::string as_written(std::string text);

}  // namespace quarvel_test

#endif
