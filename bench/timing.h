/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#ifndef QUARVEL_BENCH_TIMING_H
#define QUARVEL_BENCH_TIMING_H

#include <string>

namespace quarvel_bench {

// Start-to-callback latency at delay 0 and lateness at 20 ms with 500
// pending, the starters interleaved round by round; prints a table and
// writes each starter's lateness samples into data_dir.
int run_timing(const std::string &data_dir);

// 20,000 workers pending at once: time to start, memory per pending worker,
// all firing once; the library against std::thread's default stack.
int run_scale(int workers);

// Alternates library and raw starts, each waited for, for callgrind to count
// the instructions of quarvel_StartThread and raw_pthread_start; a few
// warm-up starts come first, outside counted_starts.
int run_instruction_count(int starts);

}  // namespace quarvel_bench

#endif
