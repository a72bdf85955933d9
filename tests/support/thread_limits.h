// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Whether this machine lets the process have a given number of threads more
// than it has now: build machines differ, and a load test that cannot get
// its threads would only measure the machine.
#ifndef QUARVEL_TEST_THREAD_LIMITS_H
#define QUARVEL_TEST_THREAD_LIMITS_H

#include <string>

namespace quarvel_test {

// Empty when `needed` more threads fit under every limit that applies (the
// user's process limit, the cgroup's pids.max, the kernel's threads-max and
// pid_max, less the tasks that already count against each); otherwise which
// limit is short and by how much. Always empty where the platform does not
// say.
std::string thread_shortage(long needed);

}  // namespace quarvel_test

#endif
