// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// quarvel_bench [--timing DIR | --scale N | --instructions N | benchmark flags]
#include "caller_cost.h"
#include "timing.h"

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--timing") == 0) {
        return quarvel_bench::run_timing(argc >= 3 ? argv[2] : ".");
    }
    if (argc >= 2 && std::strcmp(argv[1], "--scale") == 0) {
        return quarvel_bench::run_scale(argc >= 3 ? std::atoi(argv[2]) : 20000);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--instructions") == 0) {
        return quarvel_bench::run_instruction_count(argc >= 3 ? std::atoi(argv[2]) : 1000);
    }
    return quarvel_bench::run_caller_cost(argc, argv);
}
