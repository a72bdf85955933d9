/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#include "thread_limits.h"

#ifdef __linux__

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace quarvel_test {
namespace {

constexpr long kUnlimited = std::numeric_limits<long>::max();

// The first number in a file; `fallback` when it has none ("max").
long read_number(const std::string &path, long fallback)
{
    std::ifstream in(path);
    long value = 0;
    return in >> value ? value : fallback;
}

// Tasks on the whole system now: the fourth field of /proc/loadavg,
// "running/total".
long system_tasks()
{
    std::ifstream in("/proc/loadavg");
    std::string skip;
    std::string running_and_total;
    in >> skip >> skip >> skip >> running_and_total;
    const auto slash = running_and_total.find('/');
    return slash == std::string::npos ? 0 : std::stol(running_and_total.substr(slash + 1));
}

// This process's cgroup (v2) directory, e.g. /sys/fs/cgroup/user.slice/...
std::string own_cgroup()
{
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("0::", 0) == 0) {
            return "/sys/fs/cgroup" + line.substr(3);
        }
    }
    return {};
}

struct Limit {
    const char *name;
    long free;
};

// The least room left in the cgroup or any cgroup above it.
Limit cgroup_room()
{
    Limit least{"cgroup pids.max", kUnlimited};
    for (std::string dir = own_cgroup(); dir.size() > std::string("/sys/fs/cgroup").size();
         dir = dir.substr(0, dir.rfind('/'))) {
        const long max = read_number(dir + "/pids.max", kUnlimited);
        if (max != kUnlimited) {
            const long free = max - read_number(dir + "/pids.current", 0);
            if (free < least.free) {
                least.free = free;
            }
        }
    }
    return least;
}

// RLIMIT_NPROC counts all of the user's tasks; the system's count is an
// upper bound of those. Root is not held to it.
Limit process_limit_room()
{
    rlimit limit{};
    if (geteuid() == 0 || getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return {"RLIMIT_NPROC", kUnlimited};
    }
    return {"RLIMIT_NPROC", static_cast<long>(limit.rlim_cur) - system_tasks()};
}

}  // namespace

std::string thread_shortage(long needed)
{
    const long tasks = system_tasks();
    const Limit limits[] = {
        process_limit_room(),
        cgroup_room(),
        {"kernel.threads-max", read_number("/proc/sys/kernel/threads-max", kUnlimited) - tasks},
        {"kernel.pid_max", read_number("/proc/sys/kernel/pid_max", kUnlimited) - tasks},
    };
    for (const Limit &limit : limits) {
        if (limit.free < needed) {
            std::ostringstream reason;
            reason << "needs " << needed << " more threads, " << limit.name << " leaves room for "
                   << limit.free;
            return reason.str();
        }
    }
    return {};
}

}  // namespace quarvel_test

#else

namespace quarvel_test {

std::string thread_shortage(long)
{
    return {};
}

}  // namespace quarvel_test

#endif
