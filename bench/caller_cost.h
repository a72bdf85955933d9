/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#ifndef QUARVEL_BENCH_CALLER_COST_H
#define QUARVEL_BENCH_CALLER_COST_H

namespace quarvel_bench {

// Google Benchmark's run of the caller-side cost; takes its flags.
int run_caller_cost(int argc, char **argv);

}  // namespace quarvel_bench

#endif
